/*
 * Makes a host path absolute and tidies it by text alone, so the file need not exist.
 */
#include "machine/pc/host_path.h"

#include <filesystem>
#include <system_error>

namespace machine {

std::string AbsoluteHostPath(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

}  // namespace machine
