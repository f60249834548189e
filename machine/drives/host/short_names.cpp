#include "machine/drives/host/short_names.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "machine/core/cp437.h"
#include "machine/dos/path.h"
#include "machine/drives/host/name_index.h"

namespace machine::short_names {

namespace {

constexpr std::string_view kRefused = "\"*+,./:;<=>?[\\]|";

// 0FFh is refused as well: it shows as a blank, which no DOS name should.
constexpr std::array<bool, 256> kNameBytes = [] {
  std::array<bool, 256> table{};
  for (int b = 0x21; b < 0xFF; ++b) table[static_cast<size_t>(b)] = b != 0x7F;
  for (const char c : kRefused) table[static_cast<unsigned char>(c)] = false;
  return table;
}();

// The same for the bytes of a DOS name as a directory holds it: no a..z.
constexpr std::array<bool, 256> kUpperNameBytes = [] {
  std::array<bool, 256> table = kNameBytes;
  for (int b = 'a'; b <= 'z'; ++b) table[static_cast<size_t>(b)] = false;
  return table;
}();

// Printable ASCII is its own code page 437 byte: such a name needs no decoding.
bool IsPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

using dospath::UpperAscii;

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The code page 437 byte of each UTF-8 character of `utf8` that DOS accepts in
// a name, upper-cased; everything else (spaces, refused and unmappable
// characters, broken UTF-8, dots) is left out.
std::string ValidBytesOf(std::string_view utf8, size_t limit) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size() && out.size() < limit) {
    const auto lead = static_cast<uint8_t>(utf8[i]);
    size_t len = 1;
    if (lead >= 0xF0) {
      len = 4;
    } else if (lead >= 0xE0) {
      len = 3;
    } else if (lead >= 0xC0) {
      len = 2;
    }
    len = std::min(len, utf8.size() - i);
    if (auto mapped = cp437::FromUtf8(utf8.substr(i, len)); mapped && mapped->size() == 1) {
      const char byte = (*mapped)[0];
      if (IsNameByte(static_cast<uint8_t>(byte))) out.push_back(UpperAscii(byte));
      i += len;
    } else {
      ++i;  // a byte that starts no character DOS could show
    }
  }
  return out;
}

struct SplitName {
  std::string_view stem;
  std::string_view ext;  // after the last dot; empty without one
};

// A name whose only dot leads (".profile") has no extension: the whole name
// is its stem, as a long-name file system treats it.
SplitName SplitAtLastDot(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || name.find_first_not_of('.') > dot) return {name, {}};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

bool IsNameByte(uint8_t byte) {
  return kNameBytes[byte];
}

bool IsValidDosName(std::string_view dosName) {
  const size_t dot = dosName.find('.');
  const size_t baseSize = dot == std::string_view::npos ? dosName.size() : dot;
  const size_t extSize = dot == std::string_view::npos ? 0 : dosName.size() - dot - 1;
  if (baseSize == 0 || baseSize > 8 || extSize > 3) return false;
  if (dot != std::string_view::npos && extSize == 0) return false;
  for (size_t i = 0; i < dosName.size(); ++i) {
    if (i == dot) continue;
    const char c = dosName[i];
    if (!kUpperNameBytes[static_cast<uint8_t>(c)]) return false;
  }
  return !dospath::IsDeviceName(dosName);
}

std::optional<std::string> ExactDosName(std::string_view hostName) {
  // Printable ASCII is its own code page 437 byte: one pass checks and
  // upper-cases it. Anything else takes the full way below.
  constexpr size_t kLongest = 12;  // "BASENAME.EXT"
  if (hostName.size() > kLongest) {
    if (IsPrintableAscii(hostName)) return std::nullopt;
  } else {
    char upper[kLongest];
    size_t dot = std::string_view::npos;
    bool ascii = true;
    for (size_t i = 0; i < hostName.size() && ascii; ++i) {
      const char c = hostName[i];
      if (c < 0x20 || c >= 0x7F) {
        ascii = false;
      } else if (c == '.') {
        if (dot != std::string_view::npos) return std::nullopt;  // a second dot
        dot = i;
        upper[i] = c;
      } else {
        // A byte DOS refuses stays refused whatever the rest of the name is.
        if (!kNameBytes[static_cast<uint8_t>(c)]) return std::nullopt;
        upper[i] = UpperAscii(c);
      }
    }
    if (ascii) {
      const size_t base = dot == std::string_view::npos ? hostName.size() : dot;
      const size_t ext = dot == std::string_view::npos ? 0 : hostName.size() - dot - 1;
      if (base == 0 || base > 8 || ext > 3 || (dot != std::string_view::npos && ext == 0))
        return std::nullopt;
      const std::string_view name(upper, hostName.size());
      if (dospath::IsDeviceName(name)) return std::nullopt;
      return std::string(name);
    }
  }
  auto mapped = cp437::FromUtf8(hostName);
  if (!mapped) return std::nullopt;
  std::string name = UpperAscii(*mapped);
  if (!IsValidDosName(name)) return std::nullopt;
  return name;
}

AliasParts AliasPartsOf(std::string_view hostName) {
  const SplitName split = SplitAtLastDot(hostName);
  AliasParts parts{ValidBytesOf(split.stem, 8), ValidBytesOf(split.ext, 3)};
  // A name of nothing DOS can show still needs a base.
  if (parts.base.empty()) parts.base = "_";
  return parts;
}

std::string MakeAlias(const AliasParts& parts, int n) {
  const std::string tail = "~" + std::to_string(n);
  const size_t room = tail.size() < 8 ? 8 - tail.size() : 0;
  std::string alias = parts.base.substr(0, room) + tail;
  if (!parts.ext.empty()) alias += "." + parts.ext;
  return alias;
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames,
                                        const Pins& pins) {
  const std::vector<std::string_view> views(hostNames.begin(), hostNames.end());
  return AssignDosNames(views, pins);
}

std::vector<std::string> AssignDosNames(std::span<const std::string_view> hostNames,
                                        const Pins& pins, std::vector<size_t>* byteOrder) {
  std::vector<size_t> order(hostNames.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return hostNames[a] < hostNames[b]; });

  // The names handed out, indexed by their place in `names`.
  std::vector<std::string> names(hostNames.size());
  NameIndex used;
  used.Reset(hostNames.size());
  const auto nameOf = [&names](uint32_t i) -> std::string_view { return names[i]; };
  auto claim = [&](size_t i, std::string_view name) {
    if (name.empty()) return false;
    names[i].assign(name);
    if (used.Insert(static_cast<uint32_t>(i), nameOf)) return true;
    names[i].clear();
    return false;
  };

  if (!pins.empty()) {
    std::string key;
    for (size_t i : order) {
      key.assign(hostNames[i]);
      if (auto it = pins.find(key); it != pins.end()) claim(i, it->second);
    }
  }
  for (size_t i : order) {
    if (!names[i].empty()) continue;
    if (auto exact = ExactDosName(hostNames[i])) claim(i, *exact);
  }
  // The smallest free N for one base and extension only grows while names
  // are handed out, so each (base cut to six, extension) resumes where the
  // previous alias of the same form stopped.
  std::unordered_map<std::string, int> nextN;
  for (size_t i : order) {
    if (!names[i].empty()) continue;
    AliasParts parts = AliasPartsOf(hostNames[i]);
    parts.base.resize(std::min<size_t>(parts.base.size(), 6));
    int& n = nextN[parts.base + "." + parts.ext];
    if (n == 0) n = 1;
    while (!claim(i, MakeAlias(parts, n))) ++n;
    ++n;
  }
  if (byteOrder) *byteOrder = std::move(order);
  return names;
}

std::string HostNameOf(std::string_view dosName) {
  return cp437::ToUtf8(dosName);
}

std::string StemWithExtension(std::string_view hostName, std::string_view newExt) {
  const SplitName split = SplitAtLastDot(hostName);
  auto caseOf = [](std::string_view s, bool& lower, bool& upper) {
    lower = std::any_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    upper = std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  };
  bool stemLower = false, stemUpper = false, extLower = false, extUpper = false;
  caseOf(split.stem, stemLower, stemUpper);
  caseOf(split.ext, extLower, extUpper);
  // A mixed-case stem ("VeryLong") says nothing; the old extension decides.
  const bool lower = stemLower && (!stemUpper || (extLower && !extUpper));

  std::string out(split.stem);
  if (newExt.empty()) return out;
  std::string ext = cp437::ToUtf8(newExt);
  if (lower) {
    for (char& c : ext) c = LowerAscii(c);
  }
  return out + "." + ext;
}

}  // namespace machine::short_names
