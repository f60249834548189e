// libFuzzer target: reads arbitrary bytes as an archive (zip, 7z, rar, lha,
// cab, tar, ISO 9660, a compressed file) within small unpack limits, builds
// its drive and walks it as a scan does: every folder listed, every file
// read. Nothing may crash, hang, leak or pass the limits.
//
// The bytes are read as a run reads them: through the reader's child
// process, so that the library's own crashes (libarchive 3.6.2 has one in its
// cab reader) end as the not-scanned result a run gives, and what is fuzzed
// is everything on this side of the child: the records it hands back, the
// tree and the drive.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/drives/archive/archive_drive.h"
#include "machine/drives/archive/archive_reader.h"
#include "machine/drives/archive/archive_tree.h"

namespace {

void Walk(machine::Drive& drive, const std::string& dir, int depth) {
  std::shared_ptr<const machine::DirListing> listing;
  if (depth > 16 || drive.List(dir, listing) != machine::dos_error::kNone) return;
  for (const machine::DirEntry& e : listing->entries) {
    if (e.name == "." || e.name == "..") continue;
    const std::string path = (dir == "\\" ? "\\" : dir + "\\") + e.name;
    if (e.attr & machine::attr::kDirectory) {
      Walk(drive, path, depth + 1);
      continue;
    }
    std::unique_ptr<machine::OpenFile> file;
    if (drive.Open(path, machine::open_mode::kRead, file) != machine::dos_error::kNone) continue;
    uint8_t buffer[4096];
    uint32_t got = 0;
    while (file->Read(buffer, sizeof buffer, got) == machine::dos_error::kNone && got > 0) {
    }
    drive.MemberOf(path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  machine::UnpackLimits limits;
  limits.memberBytes = 1 << 20;
  limits.totalBytes = 4 << 20;
  limits.members = 2000;
  std::string why;
  std::optional<machine::archive::Contents> contents =
      machine::archive::ReadArchive(machine::archive::Source{-1, data, size}, limits, why);
  if (!contents) return 0;
  auto tree = std::make_shared<const machine::archive::Tree>(std::move(*contents), false);
  auto drive = machine::MakeArchiveDrive(tree, {});
  Walk(*drive, "\\", 0);
  return 0;
}
