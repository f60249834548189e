#pragma once
// The bait program offered to a virus active in memory before the first pass.
#include <string>

namespace kestrum {

std::string MakeBaitName();
void BaitTest();

}  // namespace kestrum
