// The little-endian readers and writers: the low byte first, bytes with the
// high bit set taken as unsigned, and the string form reading the same.
#include <gtest/gtest.h>

#include <string>

#include "machine/core/little_endian.h"

namespace machine {
namespace {

TEST(LittleEndian, ReadsAndWritesTheLowByteFirst) {
  uint8_t b[6] = {0x34, 0x12, 0xF0, 0xDE, 0xBC, 0x9A};
  EXPECT_EQ(Le16(b), 0x1234);
  EXPECT_EQ(Le16(b + 2), 0xDEF0);
  EXPECT_EQ(Le32(b + 2), 0x9ABCDEF0u);
  const std::string s(reinterpret_cast<const char*>(b), sizeof b);
  EXPECT_EQ(Le16(s, 2), 0xDEF0);
  EXPECT_EQ(Le32(s, 2), 0x9ABCDEF0u);

  uint8_t out[6] = {};
  PutLe16(out, 0xBEEF);
  PutLe32(out + 2, 0x80C0FF01u);
  const uint8_t want[6] = {0xEF, 0xBE, 0x01, 0xFF, 0xC0, 0x80};
  EXPECT_EQ(std::string(out, out + 6), std::string(want, want + 6));
  EXPECT_EQ(Le32(out + 2), 0x80C0FF01u);
}

}  // namespace
}  // namespace machine
