// Directory search: find first (4Eh) and find next (4Fh).
#include "machine/dos/dos_state.h"
#include "machine/dos/wildcard.h"

namespace machine {

namespace {

// DOS's attribute rule: normal files (read-only and archive do not count)
// always; hidden, system and directory entries only when the mask asks for
// them; the volume label when 08h is in the mask, and nothing else when the
// mask is 08h alone.
bool AttributesPass(uint8_t entryAttr, uint8_t mask) {
  if (mask == attr::kVolume) return (entryAttr & attr::kVolume) != 0;
  if (entryAttr & attr::kVolume) return (mask & attr::kVolume) != 0;
  const uint8_t special = attr::kHidden | attr::kSystem | attr::kDirectory;
  return (entryAttr & special & ~mask) == 0;
}

// Moves the record on to the next matching entry; false at the end.
bool Advance(FindRecord& record) {
  if (!record.listing) return false;
  const auto& entries = record.listing->entries;
  while (record.nextIndex < entries.size()) {
    const DirEntry& e = entries[record.nextIndex++];
    if (AttributesPass(e.attr, record.attrMask) && wildcard::Matches(e.name, record.pattern)) {
      record.found = e;
      return true;
    }
  }
  return false;
}

}  // namespace

DosResult Dos::FindFirst(std::string_view pattern, uint8_t attrMask, FindRecord& record) {
  record.listing.reset();
  record.nextIndex = 0;
  dospath::ParsedPath p;
  Drive* drive = nullptr;
  const DosResult r = impl_->Parse(pattern, dospath::NameKind::kPattern, p, drive);
  if (r == dos_error::kInvalidDrive) return dos_error::kPathNotFound;
  if (r != dos_error::kNone) return r;
  if (Impl::DirectoryExists(*drive, p.directory) != dos_error::kNone)
    return dos_error::kPathNotFound;
  std::shared_ptr<const DirListing> listing;
  if (const DosResult l = drive->List(p.directory, listing); l != dos_error::kNone) return l;
  if (!listing) return dos_error::kFileNotFound;
  record.drive = p.drive;
  record.directory = p.directory;
  record.pattern = p.name;
  record.attrMask = attrMask;
  record.listing = listing;
  record.listingStamp = listing->stamp;
  if (!Advance(record)) {
    record.listing.reset();
    return dos_error::kFileNotFound;
  }
  return dos_error::kNone;
}

DosResult Dos::FindNext(FindRecord& record) {
  if (Advance(record)) return dos_error::kNone;
  record.listing.reset();  // the snapshot is let go once the search is over
  return dos_error::kNoMoreFiles;
}

}  // namespace machine
