#pragma once
// The run time's way to the screen-and-keyboard kit the program is written
// against.
#include "machine/kit/kit.h"

namespace kestrum::rtl {

machine::Kit& TheKit();

}  // namespace kestrum::rtl
