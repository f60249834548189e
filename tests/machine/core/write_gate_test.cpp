// The count of writes that a cut-off or a failing write is placed by.
#include "machine/core/write_gate.h"

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace kestrum::test {
namespace {

namespace write_gate = machine::write_gate;
using write_gate::Verdict;

TEST(WriteGate, OnlyTheNamedWriteFailsAndArmingCountsAfresh) {
  // The second argument numbers the write that fails, from 1: the third Pass() reports a full disk
  // and the fourth goes through again.
  write_gate::Arm(0, 3, write_gate::FailKind::kFull);
  const Verdict expected[] = {Verdict::kGo, Verdict::kGo, Verdict::kDiskFull, Verdict::kGo};
  for (const Verdict v : expected) EXPECT_EQ(write_gate::Pass(), v);
  // The refused write counts as well, so four calls give 4.
  EXPECT_EQ(write_gate::Count(), 4u);
  write_gate::Arm(0, 1, write_gate::FailKind::kIo);
  EXPECT_EQ(write_gate::Pass(), Verdict::kIoError);
  // Zero in both places names no write, yet arming still restarts the count, so the single Pass()
  // after it leaves 1.
  write_gate::Arm(0, 0, write_gate::FailKind::kIo);
  EXPECT_EQ(write_gate::Pass(), Verdict::kGo);
  EXPECT_EQ(write_gate::Count(), 1u);
}

// The first argument is the cut: with 2, the first Pass() returns and the second kills the
// process. EXPECT_EXIT matches stderr only.
TEST(WriteGateDeathTest, TheCutComesJustBeforeTheNamedWriteAsAKill) {
  // Nothing after the cut runs, and nothing buffered is flushed.
  EXPECT_EXIT(
      {
        write_gate::Arm(2, 0, write_gate::FailKind::kIo);
        write_gate::Pass();
        std::fputs("first write made\n", stderr);
        std::printf("buffered, never flushed");
        write_gate::Pass();
        std::fputs("second write made\n", stderr);
        std::exit(0);
      },
      testing::KilledBySignal(SIGKILL),
      testing::AllOf(testing::HasSubstr("first write made"),
                     testing::Not(testing::HasSubstr("second write made"))));
}

}  // namespace
}  // namespace kestrum::test
