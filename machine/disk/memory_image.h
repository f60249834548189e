#pragma once
// A disk image held in memory (unpacked from a container) as an image file:
// a private memory-backed file that nobody else sees, sealed against writes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/disk/image_device.h"

namespace machine {

// Throws HostError(65) when no such file can be made; `name` is how
// messages name the image.
std::shared_ptr<ImageFile> MemoryImageFile(const std::vector<uint8_t>& bytes,
                                           const std::string& name);

}  // namespace machine
