/*
 * Builds a 3126-byte cab in memory from four patches of fixed bytes in zero filler, so each call
 * returns the same file.
 */
#include "tests/support/crashing_cab.h"

namespace kestrum::test {

std::string CrashingCab() {
  std::string cab(3126, '\0');
  const auto put = [&cab](size_t at, const std::string& hex) {
    // Two hex digits make one byte: "7e" puts 7Eh at 147h.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
      cab[at + i / 2] = static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
  };
  put(0x0,
      "4d53434600000000260c0000000000002c000000000000000301010002000000000000005c0000000100"
      "0000b80b0000000000000000245e0a5e2000422e434f4d000a000000b80b00000000245e0a5e20004449"
      "525c412e545854009b6dce03c20b94949494949494949494949494c20b");
  put(0x147, "7e");
  put(0xc10, "6461");
  put(0xc2c, "736565642066696c650a");
  return cab;
}

}  // namespace kestrum::test
