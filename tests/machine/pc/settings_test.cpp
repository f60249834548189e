/*
 * Checks how settings given as text end up in a Settings, either one key and value at a time
 * through ApplySetting or as a whole file through LoadSettingsFile. Two tables drive the first
 * path: one pairs accepted values with a condition on the result, the other lists pairs that must
 * be refused. The file tests write small files to a temporary folder and load them, then try paths
 * that must not be read. Refusals arrive as a HostError, and where its content is checked it has
 * status 64 and a message naming the key, line or path at fault.
 */
#include "machine/pc/settings.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "machine/core/host_error.h"
#include "tests/support/test_machine.h"

namespace {

using machine::DisplayType;
using machine::HostError;
using machine::Settings;
using machine::VsafeMode;

// The condition gets the whole Settings, so one table can cover fields of different types, and a
// single case can check several fields, as the version and clock cases do.
struct GoodCase {
  const char* key;
  const char* value;
  std::function<bool(const Settings&)> holds;
};

TEST(Settings, EveryKeyTakesItsValues) {
  // Some results are not obvious from the text. A single digit after the point of a version counts
  // as tens, so 3.3 gives minor 30, while 2.11 gives 11. Byte values are hexadecimal with or
  // without 0x. Drive letters index from A = 0 in either case, so free.D lands in slot 3, free.c
  // in slot 2 and fail.Z in slot 25.
  const GoodCase cases[] = {
      {"dos_version", "6.22",
       [](const Settings& s) { return s.dosMajor == 6 && s.dosMinor == 22; }},
      {"dos_version", "3.3", [](const Settings& s) { return s.dosMajor == 3 && s.dosMinor == 30; }},
      {"dos_version", "20.30",
       [](const Settings& s) { return s.dosMajor == 20 && s.dosMinor == 30; }},
      {"dos_version", "2.11",
       [](const Settings& s) { return s.dosMajor == 2 && s.dosMinor == 11; }},
      {"memory_kb", "512", [](const Settings& s) { return s.memoryKb == 512; }},
      {"video_mode", "7", [](const Settings& s) { return s.videoMode == 7; }},
      {"display", "mono", [](const Settings& s) { return s.display == DisplayType::kMono; }},
      {"display", "PGA", [](const Settings& s) { return s.display == DisplayType::kPga; }},
      {"mouse", "no", [](const Settings& s) { return !s.mouse; }},
      {"windows", "on", [](const Settings& s) { return s.windows; }},
      {"share", "true", [](const Settings& s) { return s.share; }},
      {"vsafe", "int13", [](const Settings& s) { return s.vsafe == VsafeMode::kInt13; }},
      {"vsafe", "int16", [](const Settings& s) { return s.vsafe == VsafeMode::kInt16; }},
      {"model_byte", "FE", [](const Settings& s) { return s.modelByte == 0xFE; }},
      {"model_byte", "0xfc", [](const Settings& s) { return s.modelByte == 0xFC; }},
      {"cmos_disk_types", "F0", [](const Settings& s) { return s.cmosDiskTypes == 0xF0; }},
      {"memory_image", "none", [](const Settings& s) { return s.memoryImage.empty(); }},
      {"clock", "2001-02-03T04:05:06",
       [](const Settings& s) {
         // The clock is optional, so its presence is tested before any field is read through it.
         return s.clock && s.clock->year == 2001 && s.clock->month == 2 && s.clock->day == 3 &&
                s.clock->hour == 4 && s.clock->minute == 5 && s.clock->second == 6;
       }},
      {"clock", "2000-02-29T23:59:59", [](const Settings& s) { return s.clock.has_value(); }},
      {"clock", "host", [](const Settings& s) { return !s.clock && s.clockFast == false; }},
      {"clock", "FAST", [](const Settings& s) { return !s.clock && s.clockFast == true; }},
      {"free.D", "123456", [](const Settings& s) { return s.freeBytes[3] == 123456; }},
      {"free.c", "0", [](const Settings& s) { return s.freeBytes[2] == 0; }},
      {"free.C", "host", [](const Settings& s) { return !s.freeBytes[2]; }},
      {"handoff", "2", [](const Settings& s) { return s.handoff == 2; }},
      {"sound", "off", [](const Settings& s) { return !s.sound; }},
      {"site", "ftp.example.org", [](const Settings& s) { return s.site == "ftp.example.org"; }},
      {"infect_on_exec", "77", [](const Settings& s) { return s.infectOnExec == 77; }},
      {"leak.A", "4096", [](const Settings& s) { return s.leakBytes[0] == 4096; }},
      {"resident_pattern", "1", [](const Settings& s) { return s.residentPattern; }},
      {"fail.B", "154", [](const Settings& s) { return s.failCode[1] == 154; }},
      {"fail.Z", "162", [](const Settings& s) { return s.failCode[25] == 162; }},
      {"fail.Z", "none", [](const Settings& s) { return s.failCode[25] == 0; }},
      {"crash_after_writes", "18446744073709551615",
       [](const Settings& s) { return s.crashAfterWrites == UINT64_MAX; }},
      {"fail_after_writes", "7", [](const Settings& s) { return s.failAfterWrites == 7; }},
      {"fail_write_kind", "FULL",
       [](const Settings& s) { return s.failWriteKind == machine::write_gate::FailKind::kFull; }},
  };
  for (const GoodCase& c : cases) {
    Settings s;
    // These three fields start out set, so that "host", "fast" and "none" have to clear them. On a
    // fresh Settings, a setting that was silently ignored could pass those cases.
    s.clock = machine::ClockStart{};
    s.freeBytes[2] = 5;
    s.failCode[25] = 155;
    // A throw ends the whole test here, since the condition would otherwise judge a Settings that
    // was never changed.
    ASSERT_NO_THROW(machine::ApplySetting(s, c.key, c.value)) << c.key << " = " << c.value;
    EXPECT_TRUE(c.holds(s)) << c.key << " = " << c.value;
  }
}

TEST(Settings, MalformedValuesAndUnknownKeysAreUsageErrorsNamingThem) {
  // Many cases sit right beside a legal value. 641 is one above the 640 KB of conventional memory,
  // and 18446744073709551616 is one above UINT64_MAX, which the other table accepts. 1900 was no
  // leap year, being divisible by 100 but not by 400, whereas 29 February 2000 is accepted. Fail
  // codes 159 and 161 are refused although 154 and 162 are taken, so the legal codes are not one
  // unbroken range.
  const std::pair<const char*, const char*> cases[] = {
      {"dos_version", "6"},
      {"dos_version", "6.222"},
      {"dos_version", "x.1"},
      {"dos_version", "0.5"},
      {"memory_kb", "641"},
      {"memory_kb", "-1"},
      {"memory_kb", "64k"},
      {"memory_kb", ""},
      {"video_mode", "4"},
      {"video_mode", "13"},
      {"display", "hercules"},
      {"mouse", "maybe"},
      {"windows", "2"},
      {"vsafe", "int21"},
      {"model_byte", "FCC"},
      {"model_byte", "G1"},
      {"cmos_disk_types", ""},
      {"memory_image", "/no/such"},
      {"clock", "2001-02-30T00:00:00"},
      {"clock", "1979-12-31T00:00:00"},
      {"clock", "2001-02-03 04:05:06"},
      {"clock", "2001-13-01T00:00:00"},
      {"clock", "2001-01-01T24:00:00"},
      {"clock", "1900-02-29T00:00:00"},
      {"free.C", "-5"},
      {"free.C", "lots"},
      {"free.1", "5"},
      {"free.CD", "5"},
      {"free.", "5"},
      {"leak.C", "x"},
      {"fail.C", "153"},
      {"fail.C", "159"},
      {"fail.C", "161"},
      {"fail.C", "163"},
      {"fail.C", "2"},
      {"handoff", "4"},
      {"sound", "loud"},
      {"site", ""},
      {"site", "two words"},
      {"infect_on_exec", "-3"},
      {"resident_pattern", "yep"},
      {"crash_after_writes", "18446744073709551616"},
      {"fail_after_writes", "-1"},
      {"fail_write_kind", "disk"},
      {"colour", "blue"},
      {"free", "5"},
      {"fail.c.d", "154"},
  };
  for (const auto& [key, value] : cases) {
    Settings s;
    try {
      machine::ApplySetting(s, key, value);
      // Reached only when nothing was thrown. The failure is recorded and the loop goes on, so one
      // run reports every pair that was wrongly accepted.
      ADD_FAILURE() << key << " = '" << value << "' was accepted";
    } catch (const HostError& e) {
      EXPECT_EQ(e.status(), 64) << key;
      // The message must contain the key exactly as it was given, including odd ones such as
      // "free." or "fail.c.d".
      EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
    }
  }
}

TEST(Settings, FileTakesCommentsBlankLinesAndSpacesAndNamesTheBadLine) {
  kestrum::test::TempDir dir;
  // The first line ends in CR LF and the rest in LF alone. Both comment signs also appear after a
  // value, so "1000 ; bytes" must come out as 1000 and "5.0   # DOS 5" as version 5 with minor 0.
  const auto good = dir.Write("m.ini",
                              "# a machine\r\n"
                              "; another comment\n"
                              "\n"
                              "  dos_version = 5.0   # DOS 5\n"
                              "display=ega\n"
                              "free.C =  1000 ; bytes\n");
  Settings s;
  machine::LoadSettingsFile(s, good.string());
  EXPECT_EQ(s.dosMajor, 5);
  EXPECT_EQ(s.dosMinor, 0);
  EXPECT_EQ(s.display, DisplayType::kEga);
  EXPECT_EQ(s.freeBytes[2], 1000);

  // A byte order mark, as some editors write at the start, is no part of a key.
  const auto marked = dir.Write("bom.ini",
                                "\xEF\xBB\xBF"
                                "display = cga\n");
  // Loaded into the same Settings, where display is still EGA from the first file, so CGA can only
  // come from this one.
  machine::LoadSettingsFile(s, marked.string());
  EXPECT_EQ(s.display, DisplayType::kCga);

  // The first line is valid and the second is not, so ":2:" in the message shows that lines are
  // counted from 1 and that the faulty one is named.
  const auto bad = dir.Write("bad.ini", "display = ega\nno equals sign here\n");
  try {
    machine::LoadSettingsFile(s, bad.string());
    ADD_FAILURE() << "accepted";
  } catch (const HostError& e) {
    EXPECT_EQ(e.status(), 64);
    EXPECT_NE(std::string(e.what()).find(":2:"), std::string::npos) << e.what();
  }
  // A well-formed line with a bad value fails the load too, as does a file that is not there.
  const auto badValue = dir.Write("v.ini", "vsafe = sometimes\n");
  EXPECT_THROW(machine::LoadSettingsFile(s, badValue.string()), HostError);
  EXPECT_THROW(machine::LoadSettingsFile(s, (dir.path() / "missing.ini").string()), HostError);
}

TEST(Settings, FileMustBeARegularFileOfAReadableSize) {
  kestrum::test::TempDir dir;
  // Comment lines are added until the text passes 1 MiB (1,048,576 bytes). Each line is valid by
  // itself, so only the size can be the reason for refusing the file.
  std::string comments;
  while (comments.size() <= (1u << 20)) comments += "# a comment line of a settings file\n";
  const std::string big = dir.Write("big.ini", comments + "display = ega\n").string();
  const std::string fifo = (dir.path() / "fifo").string();
  // Asserted because without the pipe its path would simply be missing, and the refusal expected
  // below would come for the wrong reason.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Neither an endless device nor a pipe that nobody writes holds the run.
  for (const std::string& path : {big, fifo, std::string("/dev/zero"), dir.str()}) {
    Settings s;
    try {
      machine::LoadSettingsFile(s, path);
      // Unlike ADD_FAILURE, FAIL leaves the test at once, so the paths after this one are not
      // tried.
      FAIL() << path << " was read";
    } catch (const HostError& e) {
      EXPECT_EQ(e.status(), 64) << path;
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

}  // namespace
