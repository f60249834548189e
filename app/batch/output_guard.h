#pragma once
// A file the batch writes must never be one of the files it scans: opening
// it for writing would empty an item before its run reads it.
#include <string>
#include <vector>

#include "app/batch/item.h"

namespace kestrum::batch {

// Why `output` may not be written, naming it and the item it would hit;
// empty when it may. It may not be a path given (`given`) or an item found
// (the same file by device and inode, whatever path or hard link names it),
// nor lie inside a folder item (by its resolved path, also when it does not
// exist yet). `option` is how the message names the output ("--findings").
std::string OutputClash(const std::string& option, const std::string& output,
                        const std::vector<std::string>& given, const std::vector<Item>& items);

// The same for a standard file the batch writes to (`fd`, called `name` in
// the message): a regular file that is one of the items.
std::string StandardFileClash(int fd, const std::string& name,
                              const std::vector<std::string>& given,
                              const std::vector<Item>& items);

}  // namespace kestrum::batch
