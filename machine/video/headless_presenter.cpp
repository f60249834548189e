#include "machine/video/headless_presenter.h"

#include <iostream>
#include <string>

namespace machine {

void HeadlessPresenter::ConsoleLine(const std::string& utf8) {
  std::ostream& out = out_ ? *out_ : std::cout;
  // Flushed per line, so that a reader of a pipe sees the scan as it runs and
  // a host error on standard error comes after the lines before it.
  out << utf8 << '\n' << std::flush;
  // A reader that went away (a closed pipe) must not stop the scan between a
  // rename and its report line; the loss is told at the end instead.
  if (!out) ++lostLines_;
}

std::string HeadlessPresenter::LostOutput() const {
  if (lostLines_ == 0) return {};
  return "standard output could not be written: " + std::to_string(lostLines_) +
         " console line(s) lost";
}

}  // namespace machine
