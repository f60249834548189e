#pragma once
// DOS names for host names: which host names stand as 8.3 names, and the
// BASE~N.EXT aliases of all the others. Pure functions, no host access.
//
// Host names are UTF-8 bytes; DOS names are code page 437 bytes, upper case.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace machine::short_names {

// A byte DOS accepts in a file name component (not the dot that parts the
// extension). Letters are accepted in either case.
bool IsNameByte(uint8_t byte);

// True when `dosName` is an upper-case 8.3 name DOS accepts and that names no
// device: 1-8 name bytes, optionally a dot and 1-3 more.
bool IsValidDosName(std::string_view dosName);

// The DOS name of a host name that stands as an 8.3 name once mapped to code
// page 437 and upper-cased; nothing when it needs an alias.
std::optional<std::string> ExactDosName(std::string_view hostName);

// The parts an alias is made of: the valid bytes of the stem (upper case, no
// dots) and the first three valid bytes of the last extension.
struct AliasParts {
  std::string base;
  std::string ext;
};
AliasParts AliasPartsOf(std::string_view hostName);

// "BASE~N.EXT" with the base cut so that base and "~N" fit in 8 bytes.
std::string MakeAlias(const AliasParts& parts, int n);

// DOS names for the host names of one directory, index for index.
//   1. a host name with a pin keeps its pinned name (a name handed out before
//      in this directory stays while the file does);
//   2. then 8.3 host names claim their names, in byte order of host names, so
//      that of two case twins the first in byte order keeps the plain name;
//   3. then every other host name, in byte order, gets the alias with the
//      smallest N that no other name in the directory holds.
// The result depends only on the set of names and the pins, never on the
// order they are handed in.
using Pins = std::unordered_map<std::string, std::string>;  // host name -> DOS name
std::vector<std::string> AssignDosNames(const std::vector<std::string>& hostNames,
                                        const Pins& pins = {});
// The same over views of the names; `byteOrder`, when given, receives the
// indices of the host names in byte order.
std::vector<std::string> AssignDosNames(std::span<const std::string_view> hostNames,
                                        const Pins& pins, std::vector<size_t>* byteOrder = nullptr);

// The host name for a DOS name that is created on the host: code page 437 to
// UTF-8, as it stands.
std::string HostNameOf(std::string_view dosName);

// The host name when an aliased file keeps its base and only its extension
// changes: the host stem with the new extension in the stem's letter case
// ("verylongname.com" with "KRX" gives "verylongname.krx"). `newExt` is code
// page 437, possibly empty.
std::string StemWithExtension(std::string_view hostName, std::string_view newExt);

}  // namespace machine::short_names
