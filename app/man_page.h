#pragma once
// A manual page of the manual's tables, as troff with the man macros.
#include <string>

#include "app/manual.h"

namespace kestrum::app {

std::string ManPage(const manual::Page& page, const std::string& version);

}  // namespace kestrum::app
