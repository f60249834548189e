/*
 * Fetches the kit from the running machine's platform at each call.
 */
#include "rtl/kit_access.h"

#include "rtl/platform.h"

namespace kestrum::rtl {

machine::Kit& TheKit() {
  return ThePlatform().kit;
}

}  // namespace kestrum::rtl
