#pragma once
// Headless: the screen lives in memory only; finished console lines go to a
// stream (standard output unless the machine names another).
#include <iosfwd>

#include "machine/video/presenter.h"

namespace machine {

class HeadlessPresenter : public Presenter {
 public:
  explicit HeadlessPresenter(std::ostream* consoleOut) : out_(consoleOut) {}
  void Present(const uint8_t*, const CursorState&) override {}
  void ConsoleLine(const std::string& utf8) override;
  void Bell() override {}
  bool Showing() const override { return false; }
  bool Interactive() const override { return false; }
  void Stop() override {}
  std::string LostOutput() const override;

 private:
  std::ostream* out_;
  long lostLines_ = 0;
};

}  // namespace machine
