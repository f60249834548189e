#pragma once
// Host names are bytes: they may hold line ends, terminal controls or bytes
// that are not UTF-8. On the terminal each of those is shown escaped; in
// the records a name that is not UTF-8 also goes as its bytes in hex, so
// that two names never read as one.
#include <string>

namespace kestrum::batch {

// Whether `text` is valid UTF-8.
bool IsUtf8(const std::string& text);

// `text` fit for one terminal line: a control character as \n, \r, \t, \e
// or \xHH, a byte that is not UTF-8 as \xHH; the rest as it is (a DOS
// path keeps its backslashes). The records tell every name apart.
std::string Escaped(const std::string& text);

// The bytes of `text` as lower-case hexadecimal digits.
std::string HexBytes(const std::string& text);

}  // namespace kestrum::batch
