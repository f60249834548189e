// The count of host calls the benchmark reads: a drive's work counts on the
// thread that does it, a worker's apart from the program's.
#include "machine/core/host_calls.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "machine/drives/host/host_drive.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace host_calls = machine::host_calls;

TEST(HostCalls, CountOnTheThreadThatCallsTheProgramsAndTheWorkersApart) {
  TempDir dir;
  dir.Write("A.COM", "abc");
  dir.Write("SUB/B.COM", "b");
  const auto look = [&dir] {
    const auto drive = machine::MakeHostDrive(dir.str(), {});
    std::shared_ptr<const machine::DirListing> listing;
    ASSERT_EQ(drive->List("\\SUB", listing), 0);
    std::unique_ptr<machine::OpenFile> file;
    ASSERT_EQ(drive->Open("\\A.COM", machine::open_mode::kRead, file), 0);
    uint8_t head[3];
    uint32_t got = 0;
    ASSERT_EQ(file->Read(head, 3, got), 0);
    ASSERT_EQ(file->Close(), 0);
  };

  const host_calls::Counts start = host_calls::Now();
  look();
  const host_calls::Counts program = host_calls::Now();
  // Root open and stat, listings, the file's open, read and close at least.
  EXPECT_GE(program.program - start.program, 8u);
  EXPECT_EQ(program.workers, start.workers);

  std::thread([&] {
    host_calls::MarkWorkerThread();
    look();
  }).join();
  const host_calls::Counts worker = host_calls::Now();
  EXPECT_EQ(worker.program, program.program);
  EXPECT_GE(worker.workers - program.workers, 8u);
}

}  // namespace
}  // namespace kestrum::test
