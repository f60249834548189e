#pragma once
// The long (VFAT) name of a short directory entry: read for the reports, and
// kept, with its extension changed, when only the short name's extension is
// changed, as a file renamed to another extension keeps its name on a host
// folder too.
#include <cstdint>
#include <string>

#include "machine/drives/fat/fat_dir.h"

namespace machine::fat {

// The long name of short entry `index`, as UTF-8; empty when it has none.
std::string LongNameOf(Directory& dir, uint32_t index);

// Before short entry `index` gets the name `renamed`, which differs from its
// own in the extension alone: rewrites its long name to the same stem with
// the new extension ("verylongname.com" -> "verylongname.krx", in the letter
// case of the old extension) and the checksum of `renamed`, in memory.
// Returns false, changing nothing, when the entry has no long name or the
// new one would need more slots. `first` gets the first slot to write.
bool KeepLongNameForExtension(Directory& dir, uint32_t index, const ShortName& renamed,
                              uint32_t& first);

}  // namespace machine::fat
