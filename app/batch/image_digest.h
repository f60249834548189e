#pragma once
// The SHA-256 of an image file as found, for the item record: collections
// of images are catalogued by hash.
#include <atomic>
#include <string>

namespace kestrum::batch {

// 64 lower-case hexadecimal digits; empty, with `error` set, when the file
// cannot be read to its end, or when `stop` is set before it was.
std::string FileSha256(const std::string& path, std::string& error,
                       const std::atomic<bool>* stop = nullptr);

}  // namespace kestrum::batch
