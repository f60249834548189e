/*
 * Hands out the platform of the machine now running, looked up at each call.
 */
#include "rtl/platform.h"

namespace kestrum::rtl {

const machine::Platform& ThePlatform() {
  return machine::CurrentPlatform();
}

}  // namespace kestrum::rtl
