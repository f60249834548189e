#pragma once
// Host paths as the run's reports name them.
#include <string>

namespace machine {

// `path` made absolute against the current directory, without "." and ".."
// parts; as given when the current directory cannot be read.
std::string AbsoluteHostPath(const std::string& path);

}  // namespace machine
