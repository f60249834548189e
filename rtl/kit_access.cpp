#include "rtl/kit_access.h"

#include "machine/pc/machine.h"

namespace kestrum::rtl {

machine::Kit& TheKit() {
  return machine::Current().kit();
}

}  // namespace kestrum::rtl
