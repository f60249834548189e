/*
 * Reads long file names from the slots stored before a short entry and carries them over when only
 * the extension changes. SlotCount finds the slots that truly belong to the entry, Units joins
 * their characters, and LongNameOf turns those into UTF-8. KeepLongNameForExtension rewrites the
 * slots in the directory's memory only; its caller must then change the short name and write the
 * sectors.
 */
#include "machine/drives/fat/fat_long_name.h"

#include <cstring>
#include <vector>

#include "machine/drives/fat/fat_drive_impl.h"

namespace machine::fat {

namespace {

constexpr uint8_t kLastSlot = 0x40;
constexpr uint32_t kMostSlots = 20;  // 255 characters, 13 a slot
constexpr uint32_t kCharsPerSlot = 13;
// Where the 13 UTF-16 units of a slot lie in it.
constexpr int kCharOffsets[kCharsPerSlot] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Rotates the sum right by one bit before adding each byte: after 0x41, adding 0x42 gives 0xA0 +
// 0x42 = 0xE2. The value ties slots to their short name.
uint8_t Checksum(const uint8_t* shortName) {
  uint8_t sum = 0;
  for (int i = 0; i < 11; ++i) {
    sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + shortName[i]);
  }
  return sum;
}

// The slots of short entry `index`'s long name: their count (0: none).
uint32_t SlotCount(Directory& dir, uint32_t index) {
  const uint8_t sum = Checksum(dir.Raw(index));
  // Slots run backwards from the entry, number 1 nearest to it. Stopping at `index` keeps the walk
  // from going before the first entry.
  for (uint32_t n = 1; n <= kMostSlots && n <= index; ++n) {
    const uint8_t* e = dir.Raw(index - n);
    // One foreign, misnumbered or mismatched slot discards the whole name, so a partial long name
    // is not returned.
    if (!IsLongNameSlot(e[11]) || e[13] != sum || (e[0] & ~kLastSlot) != static_cast<int>(n)) {
      return 0;
    }
    if (e[0] & kLastSlot) return n;
  }
  return 0;
}

std::u16string Units(Directory& dir, uint32_t index, uint32_t slots) {
  std::u16string units;
  for (uint32_t n = 1; n <= slots; ++n) {
    const uint8_t* e = dir.Raw(index - n);
    for (int offset : kCharOffsets) {
      const char16_t u = static_cast<char16_t>(Le16(e + offset));
      // A name that exactly fills its slots has no terminator, and the loop then ends by itself.
      if (u == 0) return units;
      units += u;
    }
  }
  return units;
}

void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// Returns an empty string when the entry has no long name.
std::string LongNameOf(Directory& dir, uint32_t index) {
  const std::u16string units = Units(dir, index, SlotCount(dir, index));
  std::string out;
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t c = units[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      // Joins a surrogate pair and steps over its second half: D83D DE00 becomes 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // half of a pair
    }
    AppendUtf8(out, c);
  }
  return out;
}

// Returns false before touching any slot when the base name differs, no long name exists or the
// new one needs more slots; the caller then drops the long name. On true, `first` is the lowest
// changed entry.
bool KeepLongNameForExtension(Directory& dir, uint32_t index, const ShortName& renamed,
                              uint32_t& first) {
  uint8_t* entry = dir.Raw(index);
  if (std::memcmp(entry, renamed.data(), 8) != 0) return false;
  const uint32_t slots = SlotCount(dir, index);
  if (slots == 0) return false;
  const std::u16string old = Units(dir, index, slots);
  const size_t dot = old.rfind(u'.');
  // A dot at the very start does not begin an extension, so such a name is kept whole.
  std::u16string name = dot == std::u16string::npos || dot == 0 ? old : old.substr(0, dot);
  // The new extension in the letter case of the old one: lower case when
  // that had lower-case letters and no capitals.
  bool lower = false, upper = false;
  if (dot != std::u16string::npos && dot != 0) {
    for (size_t i = dot + 1; i < old.size(); ++i) {
      lower = lower || (old[i] >= u'a' && old[i] <= u'z');
      upper = upper || (old[i] >= u'A' && old[i] <= u'Z');
    }
  }
  std::u16string extension;
  for (int i = 8; i < 11 && renamed[i] != ' '; ++i) {
    char16_t c = renamed[i];
    if (lower && !upper && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    extension += c;
  }
  if (!extension.empty()) name += u'.' + extension;
  const uint32_t needed = static_cast<uint32_t>((name.size() + kCharsPerSlot - 1) / kCharsPerSlot);
  if (name.empty() || needed > slots) return false;

  const uint8_t sum = Checksum(renamed.data());
  first = index - slots;
  // Surplus slots are the ones farthest from the entry. "Quarterly.html" uses two; "Quarterly.krx"
  // has 13 characters and needs one, so the farther slot is marked deleted.
  for (uint32_t n = needed + 1; n <= slots; ++n) dir.Raw(index - n)[0] = kDeleted;
  for (uint32_t n = 1; n <= needed; ++n) {
    uint8_t* e = dir.Raw(index - n);
    std::memset(e, 0, kEntryBytes);
    e[0] = static_cast<uint8_t>(n | (n == needed ? kLastSlot : 0));
    e[11] = kLongNameAttr;
    e[13] = sum;
    for (uint32_t k = 0; k < kCharsPerSlot; ++k) {
      const size_t at = size_t{n - 1} * kCharsPerSlot + k;
      // After the name: one 0000h, then FFFFh.
      const uint16_t u = at < name.size()    ? static_cast<uint16_t>(name[at])
                         : at == name.size() ? 0x0000
                                             : 0xFFFF;
      PutLe16(e + kCharOffsets[k], u);
    }
  }
  return true;
}

std::string FatDrive::LongNameOf(const std::string& path) {
  Place place;
  if (Locate(path, place) != dos_error::kNone || !place.entry) return {};
  // Qualified because the member function of the same name would otherwise hide the free one.
  return fat::LongNameOf(*place.parent, place.entry->index);
}

}  // namespace machine::fat
