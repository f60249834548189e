/*
 * Keeps one process-wide pointer, not owned here, so the registered object must stay alive until
 * another pointer or null replaces it.
 */
#include "machine/platform/platform.h"

#include "machine/core/host_error.h"

namespace machine {

namespace {

const Platform* gPlatform = nullptr;

}  // namespace

const Platform& CurrentPlatform() {
  if (!gPlatform) throw HostError(host_status::kSoftware, "no machine is running");
  return *gPlatform;
}

void SetCurrentPlatform(const Platform* platform) {
  gPlatform = platform;
}

}  // namespace machine
