#pragma once
// The terminal presenter: the cells drawn with ncursesw in code page 437
// glyphs and the 16 text colours, only the cells that changed.
#include <memory>

#include "machine/video/presenter.h"

namespace machine {

// Throws HostError(64) when standard input or output is not a terminal.
std::unique_ptr<Presenter> MakeTerminalPresenter();

}  // namespace machine
