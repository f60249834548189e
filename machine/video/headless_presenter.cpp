#include "machine/video/headless_presenter.h"

#include <iostream>

namespace machine {

void HeadlessPresenter::ConsoleLine(const std::string& utf8) {
  std::ostream& out = out_ ? *out_ : std::cout;
  // Flushed per line, so that a reader of a pipe sees the scan as it runs and
  // a host error on standard error comes after the lines before it.
  out << utf8 << '\n' << std::flush;
}

}  // namespace machine
