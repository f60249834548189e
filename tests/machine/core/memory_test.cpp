/*
 * Fills the keyboard ring until a push is refused, then checks that the oldest key comes out
 * first.
 */
#include <gtest/gtest.h>

#include "machine/core/memory.h"

TEST(Memory, KeyboardRingKeepsOrderAndRefusesOverflow) {
  machine::Memory m;
  int pushed = 0;
  while (m.PushKey(static_cast<uint16_t>(0x1E61 + pushed))) ++pushed;
  EXPECT_EQ(pushed, 15);  // 16 slots, one always free
  uint16_t code = 0;
  ASSERT_TRUE(m.PopKey(code));
  EXPECT_EQ(code, 0x1E61);
}
