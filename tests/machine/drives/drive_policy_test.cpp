/*
 * Checks the per-drive settings that limit free space, leak it on opens or make creates fail. A
 * test fills in the settings first and then calls MountE, which reads them when it wraps the
 * drive. It then works through dos and compares the result with the free space DOS reports, or
 * looks at the bare drive underneath.
 */
#include <gtest/gtest.h>

#include "machine/drives/drive_policy.h"
#include "machine/pc/settings.h"
#include "tests/machine/dos/dos_fixture.h"

namespace kestrum::test {
namespace {

namespace err = machine::dos_error;

class DrivePolicy : public DosFixture {
 protected:
  // Puts drive E: behind the policies of `settings`.
  FakeDrive* MountE() {
    auto drive = std::make_unique<FakeDrive>();
    // Reaches the drive beneath the policies, so files added through it are not charged to the
    // budget.
    FakeDrive* raw = drive.get();
    dos.Mount('E', machine::ApplyDrivePolicy(std::move(drive), settings.DrivePolicyFor('E')));
    return raw;
  }
  // DOS reports whole clusters, so the result is rounded and need not show every byte used. Drive
  // 5 is E:, counted from 1.
  int64_t Free() {
    machine::DiskSpace s;
    EXPECT_EQ(dos.GetDiskFree(5, s), 0);
    return s.FreeBytes();
  }
  // Index of E: in the per-drive settings, counted from 0.
  static constexpr size_t kE = 4;
  machine::Settings settings;
};

TEST_F(DrivePolicy, NoSettingsLeavesTheDriveAsItIs) {
  auto drive = std::make_unique<FakeDrive>();
  FakeDrive* raw = drive.get();
  // The same pointer comes back: without settings no wrapper is put around the drive.
  EXPECT_EQ(machine::ApplyDrivePolicy(std::move(drive), settings.DrivePolicyFor('E')).get(), raw);
}

TEST_F(DrivePolicy, FreeBudgetTakesGrowthAndGivesBackShrinking) {
  settings.freeBytes[kE] = 2048;
  FakeDrive* e = MountE();
  EXPECT_EQ(Free(), 2048);
  uint16_t h = 0;
  ASSERT_EQ(dos.Create("E:\\BIG.BIN", 0, h), 0);
  const std::string bytes(3000, 'x');
  uint16_t put = 0;
  ASSERT_EQ(dos.Write(h, reinterpret_cast<const uint8_t*>(bytes.data()), 3000, put), 0);
  EXPECT_EQ(put, 2048);  // what fits, and a short count for the rest
  EXPECT_EQ(Free(), 0);
  ASSERT_EQ(dos.Write(h, reinterpret_cast<const uint8_t*>(bytes.data()), 10, put), 0);
  EXPECT_EQ(put, 0);
  uint32_t pos = 0;
  ASSERT_EQ(dos.Seek(h, 0, machine::SeekOrigin::kStart, pos), 0);
  ASSERT_EQ(dos.Write(h, reinterpret_cast<const uint8_t*>(bytes.data()), 100, put), 0);
  EXPECT_EQ(put, 100);  // overwriting needs no room
  ASSERT_EQ(dos.Seek(h, 1024, machine::SeekOrigin::kStart, pos), 0);
  // A write of no bytes cuts the file at the current position. It shrinks from 2048 to 1024 bytes,
  // and the difference returns to the budget.
  ASSERT_EQ(dos.Write(h, nullptr, 0, put), 0);
  EXPECT_EQ(Free(), 1024);
  dos.Close(h);
  ASSERT_EQ(dos.Create("E:\\BIG.BIN", 0, h), 0);  // a create truncates and gives back
  dos.Close(h);
  EXPECT_EQ(Free(), 2048);
  // Added beneath the policies, so it took nothing from the budget; deleting it raises the free
  // space to 2048 + 512.
  e->AddFile("\\OLD.BIN", std::string(512, 'o'));
  ASSERT_EQ(dos.Delete("E:\\OLD.BIN"), 0);
  EXPECT_EQ(Free(), 2560);  // a file that was there before gives its bytes too
}

TEST_F(DrivePolicy, LeakLowersFreeSpaceForEveryOpen) {
  settings.leakBytes[kE] = 700;
  FakeDrive* e = MountE();
  e->AddFile("\\A.COM", "a");
  const int64_t before = Free();
  uint16_t h = 0;
  ASSERT_EQ(dos.Open("E:\\A.COM", 0, h), 0);
  dos.Close(h);
  EXPECT_EQ(Free(), before - 1024);  // whole 512-byte clusters: 700 bytes show as two
  ASSERT_EQ(dos.Open("E:\\A.COM", 0, h), 0);
  dos.Close(h);
  // Two opens leak 1400 bytes, which show as three clusters. The leak adds up in bytes; rounding
  // each open by itself would have shown 2048.
  EXPECT_EQ(Free(), before - 1536);
}

TEST_F(DrivePolicy, LeakAndBudgetTogether) {
  settings.freeBytes[kE] = 10'240;
  settings.leakBytes[kE] = 512;
  FakeDrive* e = MountE();
  e->AddFile("\\A.COM", "a");
  uint16_t h = 0;
  ASSERT_EQ(dos.Open("E:\\A.COM", 0, h), 0);
  dos.Close(h);
  // The leak is taken out of the budget, leaving 9,728 bytes.
  EXPECT_EQ(Free(), 10'240 - 512);
}

TEST_F(DrivePolicy, FailMakesEveryCreateACriticalError) {
  const std::pair<uint16_t, machine::DosResult> table[] = {{154, 23}, {155, 24}, {156, 25},
                                                           {157, 26}, {158, 27}, {162, 31}};
  for (const auto& [setting, dosCode] : table) {
    // Set before MountE, which puts a new drive in place of the last pass's, so each code starts
    // without earlier files.
    settings.failCode[kE] = setting;
    FakeDrive* e = MountE();
    e->AddFile("\\R.TXT", "r");
    uint16_t h = 0;
    EXPECT_EQ(dos.Create("E:\\HALDOR.RPT", 0, h), dosCode) << setting;
    // The create fails without leaving a file on the drive beneath.
    EXPECT_FALSE(e->Has("\\HALDOR.RPT"));
    EXPECT_EQ(dos.Open("E:\\R.TXT", 0, h), err::kNone);  // only creates fail
    dos.Close(h);
  }
}

}  // namespace
}  // namespace kestrum::test
