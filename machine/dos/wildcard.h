#pragma once
// DOS wildcard matching. DOS turns both the pattern and the name into the
// 11-character form of a directory entry (8 name, 3 extension, blank-padded),
// with "*" filling the rest of its part with "?", and then compares position
// by position, "?" matching any character, the padding blank included. Hence
// "*" alone matches only names without an extension, "FOO." only FOO, and a
// trailing "?" also matches nothing ("FO?" matches FO and FOX).
#include <string>
#include <string_view>

namespace machine::wildcard {

// The 11-character entry form of a name or pattern; "." and ".." keep their
// dots in the name part.
std::string ToEntryForm(std::string_view nameOrPattern);

// True when the DOS name matches the pattern. Both are compared as given
// (DOS names are already upper case); lower-case a..z are upper-cased.
bool Matches(std::string_view name, std::string_view pattern);

}  // namespace machine::wildcard
