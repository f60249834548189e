#pragma once
// The program's calls into DOS and the machine beyond files: directory
// search, path names, the environment, child programs, date and time, and the
// raw interrupts, ports and memory of the PC. Directory search, attributes by
// search and Exec report through DosError, as a DOS unit does.
#include <cstdint>
#include <string>
#include <vector>

#include "machine/core/interrupts.h"
#include "machine/core/registers.h"
#include "machine/dos/dos_types.h"

namespace kestrum::rtl {

// Result of the last FindFirst, FindNext or Exec: 0, or the DOS error code.
inline uint16_t DosError = 0;

struct SearchRec {
  machine::FindRecord record;  // DOS-private search state, and the entry found
  std::string name;            // the entry's name, empty until a search finds one
  uint8_t attr = 0;
  uint32_t time = 0;  // time in the low word, date in the high word
  int32_t size = 0;
};

void FindFirst(const std::string& pattern, uint8_t attrMask, SearchRec& rec);
void FindNext(SearchRec& rec);

// Path expansion as DOS programs do it: the current drive and directory are
// supplied, "." and ".." resolved, letters upper-cased, a bare drive gets its
// backslash, a trailing backslash stays, "" gives the current directory plus
// a backslash.
std::string FExpand(const std::string& path);
// Splits a path into directory (with its trailing backslash), name and
// extension (with its dot).
void FSplit(const std::string& path, std::string& dir, std::string& name, std::string& ext);
// Looks for a file first under the name itself, then in each directory of a
// semicolon-separated list; "" when none is found.
std::string FSearch(const std::string& name, const std::string& dirList);

std::string GetEnv(const std::string& name);

// Parameter 0 is the program file's DOS path; 1 to ParamCount its parameters.
int ParamCount();
std::string ParamStr(int index);

// Runs a child program and waits for it.
void Exec(const std::string& path, const std::string& commandLine);
uint16_t DosExitCode();

struct Date {
  uint16_t year, month, day, weekday;
};
struct Time {
  uint16_t hour, minute, second, hundredths;
};
Date GetDate();
Time GetTime();
uint16_t DosVersionWord();  // as INT 21h 30h gives it: minor in the high byte, major in the low
bool GetCBreak();
void SetCBreak(bool on);

// The largest free block of the heap, in bytes.
uint32_t MaxAvail();

// The PC below DOS.
using Registers = machine::Registers;
using InterruptHandler = machine::Interrupts::Handler;
void Intr(uint8_t vector, machine::Registers& regs);
// The handler in force for a vector, and a new one (INT 21h 35h and 25h).
InterruptHandler GetIntVec(uint8_t vector);
void SetIntVec(uint8_t vector, InterruptHandler handler);
uint8_t InPort(uint16_t port);
void OutPort(uint16_t port, uint8_t value);
uint16_t InPortW(uint16_t port);
void OutPortW(uint16_t port, uint16_t value);
uint8_t Mem(uint16_t segment, uint16_t offset);
void SetMem(uint16_t segment, uint16_t offset, uint8_t value);
uint16_t MemW(uint16_t segment, uint16_t offset);
void SetMemW(uint16_t segment, uint16_t offset, uint16_t value);
// The byte at segment:offset, for a run of bytes (the screen's cells).
uint8_t* MemPtr(uint16_t segment, uint16_t offset);

}  // namespace kestrum::rtl
