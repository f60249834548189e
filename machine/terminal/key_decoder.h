#pragma once
// Terminal bytes to BIOS keys and mouse reports: a pure function over the
// front of a byte stream. It accepts one event (and says how many bytes it
// took), rejects bytes that mean nothing here (they are dropped), or asks for
// more bytes when a sequence is incomplete. `final` says that no more bytes
// are coming soon (the escape timeout passed): a lone ESC is then the Esc key.
#include <cstddef>
#include <string_view>

#include "machine/input/terminal_event.h"

namespace machine {

struct DecodeResult {
  enum class Status { kAccept, kReject, kNeedMore };
  Status status = Status::kNeedMore;
  size_t consumed = 0;  // accept and reject: bytes taken from the front
  TerminalEvent event;  // accept only
};

DecodeResult DecodeTerminalInput(std::string_view bytes, bool final);

}  // namespace machine
