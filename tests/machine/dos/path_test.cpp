/*
 * Checks the text rules for DOS paths without mounting a drive. Parse and Expand both complete a
 * path from the current directories, which a callback supplies, but Parse validates and returns an
 * error code while Expand always returns a string. Device names are checked apart from both.
 */
#include <gtest/gtest.h>

#include <map>

#include "machine/dos/path.h"

namespace {

using machine::dospath::NameKind;

// Current directories by drive number, counted from 0 for A:. A drive missing here has no
// directory to offer, which is how E: comes to fail with error 15.
const std::map<uint8_t, std::string> kDirs = {{0, "\\"}, {2, "\\WORK"}, {3, "\\DOS"}};

struct ParseCase {
  const char* path;
  NameKind kind;
  // DOS codes: 2 is file not found, 3 path not found and 15 invalid drive. A bad last component
  // gives 2, a bad folder before it gives 3.
  machine::DosResult error;
  const char* full;  // with drive; "" when it fails
};

TEST(DosPath, ParseTable) {
  const ParseCase cases[] = {
      {"file.txt", NameKind::kFile, 0, "C:\\WORK\\FILE.TXT"},
      {"..\\x", NameKind::kFile, 0, "C:\\X"},
      {"\\..\\..\\x", NameKind::kFile, 0, "C:\\X"},  // ".." stops at the root
      {"d:x", NameKind::kFile, 0, "D:\\DOS\\X"},
      {"D:", NameKind::kFile, 0, "D:\\DOS"},
      {"C:\\WORK\\", NameKind::kFile, 0, "C:\\WORK"},
      {"C:\\WORK\\.", NameKind::kFile, 0, "C:\\WORK"},
      {"C:\\WORK\\..", NameKind::kFile, 0, "C:\\"},
      {"/dos/x", NameKind::kFile, 0, "C:\\DOS\\X"},
      {"FOO.", NameKind::kFile, 0, "C:\\WORK\\FOO"},
      {"C:\\VERYLONGNAME.TEXT", NameKind::kFile, 0, "C:\\VERYLONG.TEX"},  // DOS cuts
      {"c:\\caf\x82.txt", NameKind::kFile, 0, "C:\\CAF\x82.TXT"},         // a..z only
      {"A B", NameKind::kFile, 0, "C:\\WORK\\A B"},
      {"*.com", NameKind::kPattern, 0, "C:\\WORK\\*.COM"},
      {"*.com", NameKind::kFile, 2, ""},
      {"C:\\A.B.C", NameKind::kFile, 2, ""},
      {"C:\\A|B", NameKind::kFile, 2, ""},
      {"C:\\.X", NameKind::kFile, 2, ""},
      {"C:\\A|B\\X", NameKind::kFile, 3, ""},
      {"C:\\*\\X", NameKind::kPattern, 3, ""},
      {"C:\\\\A", NameKind::kFile, 3, ""},
      {"", NameKind::kFile, 3, ""},
      {"E:\\X", NameKind::kFile, 15, ""},
      {"1:\\X", NameKind::kFile, 15, ""},
  };
  // The pointer refers into the constant map, so it stays valid after the lambda returns.
  const auto dirOf = [](uint8_t d) -> const std::string* {
    auto it = kDirs.find(d);
    return it == kDirs.end() ? nullptr : &it->second;
  };
  for (const ParseCase& c : cases) {
    machine::dospath::ParsedPath p;
    EXPECT_EQ(machine::dospath::Parse(c.path, 2, dirOf, c.kind, p), c.error) << c.path;
    // On failure only the code is checked, not what p holds.
    if (c.error == 0) {
      EXPECT_EQ(p.WithDrive(), c.full) << c.path;
    }
  }
}

// "X:" + "\" + 63 characters + NUL is the 67-byte current-directory field.
TEST(DosPath, DirectoryLimitIsSixtyFourWithItsBackslash) {
  const auto dirOf = [](uint8_t d) -> const std::string* {
    auto it = kDirs.find(d);
    return it == kDirs.end() ? nullptr : &it->second;
  };
  std::string six;
  for (int i = 0; i < 6; ++i) six += "\\AAAAAAAA";  // 54 characters
  machine::dospath::ParsedPath p;
  ASSERT_EQ(
      machine::dospath::Parse("C:" + six + "\\BBBBB.CCC\\F.TXT", 2, dirOf, NameKind::kFile, p), 0);
  // Six folders of nine characters plus the ten of "\BBBBB.CCC" make 64. The drive and the file
  // name are not counted, and one more letter in the folder is refused.
  EXPECT_EQ(p.directory.size(), 64u);
  EXPECT_EQ(
      machine::dospath::Parse("C:" + six + "\\BBBBBB.CCC\\F.TXT", 2, dirOf, NameKind::kFile, p),
      machine::dos_error::kPathNotFound);
  // Overlong names are normally cut to eight characters, yet this one fails: the path as a whole
  // has a length limit too.
  EXPECT_EQ(machine::dospath::Parse("C:\\" + std::string(130, 'A'), 2, dirOf, NameKind::kFile, p),
            machine::dos_error::kPathNotFound);
}

// Expand keeps a trailing backslash and adds one after an empty path or a bare drive, but not
// after ".". It does not treat "/" as a separator, so "FORMAT.COM/R" stays in one piece, whereas
// Parse accepts "/dos/x" as a path.
TEST(DosPath, ExpandTable) {
  // Current drive C: in \WORK, D: in \DOS, every other drive at its root.
  const auto dirOf = [](char d) {
    return d == 'C' ? std::string("\\WORK") : d == 'D' ? std::string("\\DOS") : std::string("\\");
  };
  const std::pair<const char*, const char*> cases[] = {
      {"", "C:\\WORK\\"},
      {"A:", "A:\\"},
      {"a:\\", "A:\\"},
      {"C:\\", "C:\\"},
      {"C:", "C:\\WORK\\"},
      {"D:", "D:\\DOS\\"},
      {"D:\\DOS\\", "D:\\DOS\\"},
      {"d:x", "D:\\DOS\\X"},
      {"C:\\DOS\\*.COM", "C:\\DOS\\*.COM"},
      {"\\*.*", "C:\\*.*"},
      {".", "C:\\WORK"},
      {"..", "C:\\"},
      {"..\\..\\..", "C:\\"},
      {"..\\", "C:\\"},
      {"sub\\file.txt", "C:\\WORK\\SUB\\FILE.TXT"},
      {"C:\\A\\..\\B\\.\\C\\", "C:\\B\\C\\"},
      {"caf\x82", "C:\\WORK\\CAF\x82"},
      {"C:\\DOS\\FORMAT.COM/R", "C:\\DOS\\FORMAT.COM/R"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(machine::dospath::Expand(in, 'C', dirOf), out) << in;
}

TEST(DosPath, DeviceNames) {
  // Case and extension do not matter, and COM and LPT need one digit from 1 to 9.
  for (const char* n : {"CON", "NUL.TXT", "CLOCK$", "COM1", "LPT9.DOC", "aux", "clock$.sys"})
    EXPECT_TRUE(machine::dospath::IsDeviceName(n)) << n;
  // The part before the dot must match in full, so longer names, a missing digit, 0 and 10 are
  // ordinary names.
  for (const char* n : {"CONFIG.SYS", "COM0", "COM10", "LPT", "NULL", "CO", "", ".CON", "CLOCK$$"})
    EXPECT_FALSE(machine::dospath::IsDeviceName(n)) << n;
}

}  // namespace
