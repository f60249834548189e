#pragma once
// A container in a collection (an archive, a compressed file, a CD image):
// one item for each disk image among its members, named by its `//` string,
// and one item for the rest of its files, the container itself as a drive
// without those images. The container is read once here, each member only
// to its first bytes.
#include <string>
#include <vector>

#include "app/batch/item.h"

namespace kestrum::batch {

// Whether the file at `path` is a container by its first bytes.
bool IsContainerFile(const std::string& path);

// False when `file` is no container; else its items are added to `out`.
bool ExpandContainer(const Item& file, std::vector<Item>& out);

}  // namespace kestrum::batch
