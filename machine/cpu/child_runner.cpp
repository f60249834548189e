#include "machine/cpu/child_runner.h"

#include <algorithm>
#include <cstring>

#include "machine/core/little_endian.h"
#include "machine/cpu/child_services.h"
#include "machine/cpu/cpu8086.h"

namespace machine {

namespace {

// The largest program file the loader reads: all of conventional memory.
constexpr uint32_t kMaxImageBytes = 640 * 1024;
// What the simulated resident infector appends: plain filler, recognisable
// when a test or a user looks at the grown file.
constexpr char kInfectorFiller[] = "<simulated resident infector> ";

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return at + 1 < b.size() ? Le16(b.data() + at) : 0;
}

DosResult ReadWholeFile(Dos& dos, const std::string& path, std::vector<uint8_t>& out) {
  uint16_t handle = 0;
  if (const DosResult r = dos.Open(path, open_mode::kRead, handle); r != dos_error::kNone) return r;
  out.clear();
  uint8_t chunk[4096];
  DosResult result = dos_error::kNone;
  while (out.size() <= kMaxImageBytes) {
    uint16_t got = 0;
    result = dos.Read(handle, chunk, sizeof chunk, got);
    if (result != dos_error::kNone || got == 0) break;
    out.insert(out.end(), chunk, chunk + got);
  }
  dos.Close(handle);
  if (result != dos_error::kNone) return result;
  return out.size() > kMaxImageBytes ? dos_error::kInsufficientMemory : dos_error::kNone;
}

// Grows the program file at its end, as a resident infector would after the
// program ran. Failures (a protected disk, a full one) leave the file as it is.
void InfectAfterRun(Dos& dos, const std::string& path, uint32_t bytes) {
  uint16_t handle = 0;
  if (dos.Open(path, open_mode::kReadWrite, handle) != dos_error::kNone) return;
  uint32_t position = 0;
  if (dos.Seek(handle, 0, SeekOrigin::kEnd, position) == dos_error::kNone) {
    // The filler's length is a multiple of the pattern's, so every chunk
    // continues the text where the last one stopped.
    constexpr size_t kPattern = sizeof kInfectorFiller - 1;
    std::vector<uint8_t> filler(kPattern * 1024);
    for (size_t i = 0; i < filler.size(); ++i)
      filler[i] = static_cast<uint8_t>(kInfectorFiller[i % kPattern]);
    uint32_t done = 0;
    while (done < bytes) {
      const uint16_t count = static_cast<uint16_t>(
          std::min<uint32_t>(bytes - done, static_cast<uint32_t>(filler.size())));
      uint16_t wrote = 0;
      const DosResult r = dos.Write(handle, filler.data(), count, wrote);
      done += wrote;
      if (r != dos_error::kNone || wrote != count) break;  // the disk is full
    }
  }
  dos.Close(handle);
}

void BuildPsp(Memory& memory, uint16_t psp, uint16_t topSegment, const std::string& tail) {
  for (uint16_t i = 0; i < 0x100; ++i) memory.Poke(psp, i, 0);
  memory.Poke(psp, 0x00, 0xCD);  // INT 20h: a RET from a COM program's first level lands here
  memory.Poke(psp, 0x01, 0x20);
  memory.PokeW(psp, 0x02, topSegment);
  // Command tail: a length byte, at most 126 characters, a carriage return.
  const size_t length = std::min<size_t>(tail.size(), 126);
  memory.Poke(psp, 0x80, static_cast<uint8_t>(length));
  for (size_t i = 0; i < length; ++i)
    memory.Poke(psp, static_cast<uint16_t>(0x81 + i), static_cast<uint8_t>(tail[i]));
  memory.Poke(psp, static_cast<uint16_t>(0x81 + length), 0x0D);
}

void CopyToMemory(Memory& memory, uint16_t segment, const uint8_t* bytes, size_t count) {
  std::memcpy(memory.Data() + Memory::Linear(segment, 0), bytes, count);
}

}  // namespace

DosResult RunChildImage(const ChildContext& context, const std::vector<uint8_t>& image,
                        const std::string& commandTail, ExecResult& result) {
  Memory& memory = context.memory;
  const uint32_t topSegment = context.topSegment;
  const uint16_t psp = kChildPspSegment;
  Cpu8086 cpu(memory);
  const bool exe = image.size() >= 28 &&
                   ((image[0] == 'M' && image[1] == 'Z') || (image[0] == 'Z' && image[1] == 'M'));
  if (!exe) {
    // A COM program takes its whole 64 KB segment, stack at the top.
    if (image.size() > 0xFF00 - 2 || psp + 0x1000u > topSegment) {
      return dos_error::kInsufficientMemory;
    }
    BuildPsp(memory, psp, static_cast<uint16_t>(topSegment), commandTail);
    std::memcpy(memory.Data() + Memory::Linear(psp, 0x100), image.data(), image.size());
    for (Cpu8086::SegReg s : {Cpu8086::kCS, Cpu8086::kDS, Cpu8086::kES, Cpu8086::kSS})
      cpu.seg(s) = psp;
    cpu.ip() = 0x100;
    cpu.reg(Cpu8086::kSP) = 0xFFFE;
    memory.PokeW(psp, 0xFFFE, 0);  // a final RET goes to PSP:0000, INT 20h
  } else {
    const uint32_t headerBytes = uint32_t{Word(image, 8)} * 16;
    const uint16_t pages = Word(image, 4), lastPage = Word(image, 2);
    uint32_t fileBytes = uint32_t{pages} * 512;
    if (lastPage != 0 && pages != 0) fileBytes = fileBytes - 512 + lastPage;
    fileBytes = std::min<uint32_t>(fileBytes, static_cast<uint32_t>(image.size()));
    if (headerBytes > fileBytes) return dos_error::kInvalidData;
    const uint32_t loadBytes = fileBytes - headerBytes;
    const uint16_t loadSegment = static_cast<uint16_t>(psp + 0x10);
    const uint32_t needed = loadSegment + (loadBytes + 15) / 16 + Word(image, 0x0A);
    if (needed > topSegment) return dos_error::kInsufficientMemory;
    BuildPsp(memory, psp, static_cast<uint16_t>(topSegment), commandTail);
    CopyToMemory(memory, loadSegment, image.data() + headerBytes, loadBytes);
    const uint16_t relocations = Word(image, 6);
    const uint32_t table = Word(image, 0x18);
    for (uint32_t i = 0; i < relocations; ++i) {
      const size_t at = table + 4 * i;
      if (at + 3 >= image.size()) return dos_error::kInvalidData;
      const uint16_t offset = Word(image, at);
      const uint16_t segment = static_cast<uint16_t>(Word(image, at + 2) + loadSegment);
      memory.PokeW(segment, offset,
                   static_cast<uint16_t>(memory.PeekW(segment, offset) + loadSegment));
    }
    cpu.seg(Cpu8086::kDS) = psp;
    cpu.seg(Cpu8086::kES) = psp;
    cpu.seg(Cpu8086::kSS) = static_cast<uint16_t>(loadSegment + Word(image, 0x0E));
    cpu.reg(Cpu8086::kSP) = Word(image, 0x10);
    cpu.seg(Cpu8086::kCS) = static_cast<uint16_t>(loadSegment + Word(image, 0x16));
    cpu.ip() = Word(image, 0x14);
  }

  ChildServices services(context.version, context.sink);
  const Cpu8086::Stop stop =
      cpu.Run([&services](Cpu8086& c, uint8_t vector) { return services.Serve(c, vector); },
              kChildStepLimit);
  services.FlushOutput();
  result.terminationType = 0;
  // A child that ran into something this machine cannot run (or ran too long)
  // is ended as if it had called 4CFFh.
  result.exitCode = stop == Cpu8086::Stop::kEnded ? services.ExitCode() : 0xFF;
  return dos_error::kNone;
}

void InstallChildPrograms(Dos& dos, Memory& memory, ChildSettings settings, ChildLineSink sink) {
  dos.SetChildRunner(
      [&dos, &memory, settings, sink = std::move(sink)](
          const std::string& path, const std::string& tail, ExecResult& result) -> DosResult {
        std::vector<uint8_t> image;
        if (const DosResult r = ReadWholeFile(dos, path, image); r != dos_error::kNone) return r;
        const ChildContext context{
            memory, static_cast<uint16_t>(std::min<uint32_t>(settings.memoryKb, 640) * 64u),
            dos.GetVersion(), sink};
        const DosResult r = RunChildImage(context, image, tail, result);
        if (r == dos_error::kNone && settings.infectOnExec > 0) {
          InfectAfterRun(dos, path, settings.infectOnExec);
        }
        return r;
      });
}

}  // namespace machine
