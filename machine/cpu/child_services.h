#pragma once
// The DOS and BIOS services a child program may call, as an interrupt handler
// for the 8086 interpreter.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "machine/cpu/cpu8086.h"
#include "machine/dos/dos.h"

namespace machine {

class ChildServices {
 public:
  using LineSink = std::function<void(const std::string& line)>;
  ChildServices(DosVersion version, LineSink sink) : version_(version), sink_(std::move(sink)) {}
  // Serves INT n for the child; false for a vector nobody serves.
  bool Serve(Cpu8086& cpu, uint8_t vector);
  // The exit code the child ended with (INT 21h 4Ch AL; 0 otherwise).
  uint8_t ExitCode() const { return exitCode_; }
  // Hands over the last line of output that had no line end.
  void FlushOutput();

 private:
  bool ServeDos(Cpu8086& cpu);
  void PutChar(uint8_t ch);

  DosVersion version_;
  LineSink sink_;
  uint8_t exitCode_ = 0;
  std::string line_;
};

}  // namespace machine
