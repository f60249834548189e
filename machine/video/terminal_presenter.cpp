// Seam: the ncursesw presenter comes with the second landing of the presenter work.
#include "machine/video/terminal_presenter.h"

#include "machine/core/host_error.h"

namespace machine {

std::unique_ptr<Presenter> MakeTerminalPresenter(const Settings&) {
  throw HostError(host_status::kUsage, "terminal mode is not built yet: use --headless");
}

}  // namespace machine
