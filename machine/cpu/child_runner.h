#pragma once
// Child programs: DOS loads a COM or EXE image into the machine's memory and
// the 8086 interpreter runs it, with the few DOS services such programs use.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/core/memory.h"
#include "machine/dos/dos.h"

namespace machine {

// The PSP of every child sits at this segment: above the first 192 KB, which
// the program searches for a resident virus, so that a child's image never
// lands on (or wipes out) what is kept there.
inline constexpr uint16_t kChildPspSegment = 0x3000;
// A child that runs longer than this many instructions is ended.
inline constexpr uint64_t kChildStepLimit = 1'000'000;

// Receives each line a child prints (INT 21h 02h and 09h), without its line end.
using ChildLineSink = std::function<void(const std::string& line)>;

// What the machine's settings ask of every child.
struct ChildSettings {
  uint16_t memoryKb = 640;    // conventional memory
  uint32_t infectOnExec = 0;  // infect_on_exec: 0 none
};

// Installs the runner on `dos` (INT 21h 4B00h): children load into `memory`
// and print to `sink`.
void InstallChildPrograms(Dos& dos, Memory& memory, ChildSettings settings, ChildLineSink sink);

// What a child program runs in.
struct ChildContext {
  Memory& memory;
  uint16_t topSegment;  // first paragraph above conventional memory
  DosVersion version;
  ChildLineSink sink;
};

// Loads and runs one program file's bytes; `image` is the whole file. Returns
// a DOS error (8 when the program does not fit in memory, 13 for a broken
// header); how the child ended is in `result`.
DosResult RunChildImage(const ChildContext& context, const std::vector<uint8_t>& image,
                        const std::string& commandTail, ExecResult& result);

}  // namespace machine
