// The host directory drive under the DOS services of a whole machine.
#include <gtest/gtest.h>

#include <filesystem>

#include "machine/dos/dos.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace attr = machine::attr;
using Strings = std::vector<std::string>;

// Works on a host folder through the DOS calls of a started machine and checks the outcome from
// both sides: names and content as DOS shows them, and the files as they then lie in the folder.
// Host files a test needs beforehand, and extra drives, are set up before Start.
class HostDriveDosTest : public ::testing::Test {
 protected:
  machine::Dos& dos() { return tm.m().dos(); }

  // The record carries the search from one call to the next. Any error ends the loop, so a failed
  // search and one without matches both give an empty list. The default mask adds folders to the
  // plain files; 0 leaves them out.
  Strings Find(const std::string& pattern, uint8_t mask = attr::kDirectory) {
    Strings names;
    machine::FindRecord rec;
    for (auto r = dos().FindFirst(pattern, mask, rec); r == 0; r = dos().FindNext(rec)) {
      names.push_back(rec.found.name);
    }
    return names;
  }

  // Returns at most the first 512 bytes; a failed open comes back as text, so it shows in the
  // comparison.
  std::string Read(const std::string& path) {
    uint16_t h = 0;
    if (auto r = dos().Open(path, 0, h)) return "<error " + std::to_string(r) + ">";
    std::string out(512, '\0');
    uint16_t got = 0;
    dos().Read(h, reinterpret_cast<uint8_t*>(out.data()), 512, got);
    dos().Close(h);
    out.resize(got);
    return out;
  }

  TestMachine tm;
};

TEST_F(HostDriveDosTest, SearchesOpensAndRenamesAsTheScanDoes) {
  tm.cDrive.Write("verylongname.com", "infected?");
  tm.cDrive.Write("con.com", "not a device");
  tm.cDrive.Write("GAMES/Space Invaders.exe", "MZ");
  // The literal is split because a hex escape would take the "e" as another digit. The two UTF-8
  // bytes are a Greek delta, which DOS sees as the single byte EB of code page 437.
  tm.cDrive.Write(
      "GAMES/\xCE\xB4"
      "elta.com",
      "delta");
  tm.Start();

  // "con.com" gets a numbered alias although it is short, since plain CON names a device.
  EXPECT_EQ(Find("C:\\*.*"), (Strings{"GAMES", "CON~1.COM", "VERYLO~1.COM"}));
  EXPECT_EQ(Find("C:\\GAMES\\*.*"), (Strings{".", "..", "SPACEI~1.EXE",
                                             "\xEB"
                                             "ELTA.COM"}));
  EXPECT_EQ(Find("C:\\GAMES\\*.COM", 0), (Strings{"\xEB"
                                                  "ELTA.COM"}));
  EXPECT_EQ(Read("C:\\CON~1.COM"), "not a device");
  EXPECT_EQ(Read("C:\\GAMES\\\xEB"
                 "ELTA.COM"),
            "delta");

  // Renamed while a search runs over the folder: the search goes on.
  machine::FindRecord rec;
  ASSERT_EQ(dos().FindFirst("C:\\*.COM", 0, rec), 0);
  EXPECT_EQ(rec.found.name, "CON~1.COM");
  ASSERT_EQ(dos().Rename("C:\\CON~1.COM", "C:\\CON~1.KRX"), 0);
  ASSERT_EQ(dos().FindNext(rec), 0);
  EXPECT_EQ(rec.found.name, "VERYLO~1.COM");
  ASSERT_EQ(dos().Rename("C:\\VERYLO~1.COM", "C:\\VERYLO~1.KRX"), 0);
  EXPECT_NE(dos().FindNext(rec), 0);

  // Renaming by alias changes the extension but keeps the long host name, not VERYLO~1.
  EXPECT_TRUE(tm.cDrive.Exists("verylongname.krx"));
  EXPECT_TRUE(tm.cDrive.Exists("con.krx"));
  EXPECT_EQ(Find("C:\\*.KRX", 0), (Strings{"CON~1.KRX", "VERYLO~1.KRX"}));
}

TEST_F(HostDriveDosTest, CreatesWritesAndKeepsAttributes) {
  tm.Start();
  uint16_t h = 0;
  ASSERT_EQ(dos().Create("C:\\HALDOR.RPT", 0, h), 0);
  uint16_t put = 0;
  ASSERT_EQ(dos().Write(h, reinterpret_cast<const uint8_t*>("report\r\n"), 8, put), 0);
  ASSERT_EQ(dos().Close(h), 0);
  EXPECT_EQ(tm.cDrive.Read("HALDOR.RPT"), "report\r\n");

  ASSERT_EQ(dos().SetAttributes("C:\\HALDOR.RPT", attr::kReadOnly | attr::kArchive), 0);
  uint8_t a = 0;
  ASSERT_EQ(dos().GetAttributes("C:\\HALDOR.RPT", a), 0);
  EXPECT_EQ(a & attr::kReadOnly, attr::kReadOnly);
  EXPECT_NE(dos().Open("C:\\HALDOR.RPT", machine::open_mode::kWrite, h), 0);
  ASSERT_EQ(dos().SetAttributes("C:\\HALDOR.RPT", attr::kArchive), 0);
  ASSERT_EQ(dos().Delete("C:\\HALDOR.RPT"), 0);
  EXPECT_FALSE(tm.cDrive.Exists("HALDOR.RPT"));

  machine::DiskSpace space;
  ASSERT_EQ(dos().GetDiskFree(3, space), 0);
  EXPECT_GT(space.FreeBytes(), 0);
  // The most that 65535 clusters of 32768 bytes can express, however much room the host has.
  EXPECT_LE(space.FreeBytes(), 2'147'450'880);
}

TEST_F(HostDriveDosTest, WriteProtectedHostDrive) {
  // D: lies over the same folder as C:, so a file that got past the protection would be seen
  // through cDrive.
  tm.config.drives.push_back(machine::DriveSpec{'D', {tm.cDrive.str()}, true, false, false});
  tm.cDrive.Write("keep.txt", "keep");
  tm.Start();
  uint16_t h = 0;
  EXPECT_EQ(dos().Create("D:\\NEW.TXT", 0, h), machine::dos_error::kWriteProtect);
  EXPECT_EQ(dos().Rename("D:\\KEEP.TXT", "D:\\KEEP.KRX"), machine::dos_error::kWriteProtect);
  EXPECT_EQ(Read("D:\\KEEP.TXT"), "keep");
  EXPECT_FALSE(tm.cDrive.Exists("NEW.TXT"));
}

}  // namespace
}  // namespace kestrum::test
