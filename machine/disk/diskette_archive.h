#pragma once
// Diskette archives (ImageDisk, TeleDisk, CopyQM) read through libdsk into
// a plain diskette image held in a private memory-backed file. libdsk
// trusts its input: it is handed only files whose signature and header
// check out (a damaged one is refused before it), only a private copy
// (it opens images for writing and rewrites them on close), and its
// progress output is silenced (it writes to standard output).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/disk/image_device.h"
#include "machine/disk/image_format.h"

namespace machine {

// Whether `kind` is a diskette archive format.
constexpr bool IsDisketteArchive(FormatKind kind) {
  return kind == FormatKind::kImd || kind == FormatKind::kTeleDisk || kind == FormatKind::kCopyQm;
}

// Why `bytes` may not be handed to libdsk (a damaged or hostile header or
// track layout); empty when they may.
std::string DisketteArchiveDamage(const std::vector<uint8_t>& bytes, FormatKind kind);

// The diskette that `bytes` (a whole ImageDisk, TeleDisk or CopyQM file)
// holds; throws HostError(65) naming `name` when it cannot be read.
std::shared_ptr<ImageFile> OpenDisketteArchive(const std::vector<uint8_t>& bytes, FormatKind kind,
                                               const std::string& name);

}  // namespace machine
