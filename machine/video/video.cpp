// Seam: the cells live in the machine's memory; presenters and screen files
// come with the presenter work.
#include "machine/video/video.h"

#include "machine/core/machine.h"

namespace machine {

struct Video::Impl {
  explicit Impl(Machine& m) : machine(m) {}
  Machine& machine;
  int cursorColumn = 0, cursorRow = 0;
  uint8_t cursorStart = 6, cursorEnd = 7;
};

Video::Video(Machine& machine) : impl_(std::make_unique<Impl>(machine)) {}
Video::~Video() = default;

uint8_t Video::Mode() const { return impl_->machine.settings().videoMode; }
uint16_t Video::BaseSegment() const { return Mode() == 7 ? 0xB000 : 0xB800; }
uint8_t* Video::Cells() { return impl_->machine.memory().Data() + Memory::Linear(BaseSegment(), 0); }
const uint8_t* Video::Cells() const {
  return impl_->machine.memory().Data() + Memory::Linear(BaseSegment(), 0);
}
void Video::SetCursorPosition(int column, int row) {
  impl_->cursorColumn = column;
  impl_->cursorRow = row;
}
void Video::GetCursorPosition(int& column, int& row) const {
  column = impl_->cursorColumn;
  row = impl_->cursorRow;
}
void Video::SetCursorShape(uint8_t startLine, uint8_t endLine) {
  impl_->cursorStart = startLine;
  impl_->cursorEnd = endLine;
}
void Video::GetCursorShape(uint8_t& startLine, uint8_t& endLine) const {
  startLine = impl_->cursorStart;
  endLine = impl_->cursorEnd;
}
void Video::Tick() {}
void Video::OnWait() {}
void Video::ConsoleLineFinished(const std::string&) {}
std::string Video::ScreenText() const { return {}; }
void Video::Finish() {}

}  // namespace machine
