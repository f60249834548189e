// The run time over a whole machine with C: on a temporary host folder: the
// pending-result convention, files of bytes, text files, names, directories
// and the path helpers.
#include <gtest/gtest.h>

#include "rtl/dos_calls.h"
#include "rtl/files.h"
#include "rtl/io_result.h"
#include "rtl/platform.h"
#include "rtl/run_time.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace rtl = kestrum::rtl;

// Runs the library against a whole started machine and checks the outcome both through the library
// and in the host folder behind C:. A test fills tm.config and the drive folders first and then
// calls Start, after which file, directory and search calls go to that machine. File and directory
// calls leave an error in the pending result, which IoResult reads and clears, while searches
// answer through DosError. This state is global, so the fixture resets it before each test and
// once more when the machine is up.
class RunTime : public ::testing::Test {
 protected:
  void SetUp() override { rtl::ResetRunTimeState(); }
  void Start() {
    tm.Start();
    rtl::ResetRunTimeState();
  }
  TestMachine tm;
};

// Reset fails with 2 for the missing file, and the later failure of ChDir does not replace that
// code. Close on a file that was never opened sets 103. A missing directory in a path gives 3, not
// the 2 of a missing file.
TEST_F(RunTime, PendingResultKeepsTheFirstCodeAndClearsOnRead) {
  Start();
  rtl::File f;
  rtl::Assign(f, "C:\\NONE.TXT");
  rtl::Reset(f);
  rtl::ChDir("C:\\NODIR");
  EXPECT_EQ(rtl::IoResult(), 2);
  EXPECT_EQ(rtl::IoResult(), 0);
  rtl::Close(f);
  EXPECT_EQ(rtl::IoResult(), 103);
  rtl::Erase("C:\\NODIR\\X");
  EXPECT_EQ(rtl::IoResult(), 3);
}

TEST_F(RunTime, FilesOfBytes) {
  Start();
  rtl::File f;
  rtl::Assign(f, "DATA.BIN");
  rtl::Rewrite(f);
  EXPECT_EQ(rtl::BlockWrite(f, "0123456789", 10), 10u);
  // Seek decides where Truncate cuts: of the ten bytes written, 0 to 5 stay, and both size and
  // position are 6.
  rtl::Seek(f, 6);
  rtl::Truncate(f);
  EXPECT_EQ(rtl::FileSize(f), 6);
  EXPECT_EQ(rtl::FilePos(f), 6u);
  // Close must not stamp the file anew, because the same value is expected back after the next
  // Reset.
  rtl::SetFTime(f, (0x2345u << 16) | 0x1234u);
  rtl::Close(f);
  EXPECT_EQ(rtl::IoResult(), 0);
  EXPECT_EQ(tm.cDrive.Read("DATA.BIN"), "012345");

  // Mode 0 makes the next Reset open for reading only, which is what turns the BlockWrite below
  // into error 5.
  rtl::FileOpenMode = 0;
  rtl::Reset(f);
  char buf[16] = {};
  EXPECT_EQ(rtl::BlockRead(f, buf, 16), 6u);  // a short read is no error
  EXPECT_EQ(rtl::GetFTime(f), (0x2345u << 16) | 0x1234u);
  rtl::BlockWrite(f, "x", 1);  // opened read-only
  EXPECT_EQ(rtl::IoResult(), 5);
  rtl::Close(f);
  EXPECT_EQ(rtl::IoResult(), 0);
}

TEST_F(RunTime, DiskFullIs101AndCriticalErrorsAre150Up) {
  // The settings arrays count drives from 0 for A:, so [2] is C: and [3] is D:. DiskFree counts
  // from 1 and takes 3 for C:.
  tm.config.settings.freeBytes[2] = 1024;
  tm.config.settings.failCode[3] = 156;
  TempDir d, e;
  tm.config.drives.push_back(machine::DriveSpec{'D', {d.str()}, false, false, false});
  // The first flag write-protects E:, so Rewrite fails with 150 and no file appears in the host
  // folder.
  tm.config.drives.push_back(machine::DriveSpec{'E', {e.str()}, true, false, false});
  Start();
  rtl::File f;
  rtl::Assign(f, "C:\\BAIT");
  rtl::Rewrite(f);
  const std::string bytes(2000, 'b');
  // The write stops at the 1024 free bytes and returns that short count; the error is still
  // pending after Close.
  EXPECT_EQ(rtl::BlockWrite(f, bytes.data(), 2000), 1024u);
  rtl::Close(f);
  EXPECT_EQ(rtl::IoResult(), 101);
  EXPECT_EQ(rtl::DiskFree(3), 0);

  rtl::TextFile t;
  rtl::Assign(t, "D:\\HALDOR.RPT");
  rtl::Rewrite(t);
  EXPECT_EQ(rtl::IoResult(), 156);
  rtl::Assign(t, "E:\\HALDOR.RPT");
  rtl::Rewrite(t);
  EXPECT_EQ(rtl::IoResult(), 150);
  EXPECT_FALSE(e.Exists("HALDOR.RPT"));
}

TEST_F(RunTime, ALineThatDoesNotFitIsLeftOutWhole) {
  tm.config.settings.freeBytes[2] = 1024;  // two 512-byte clusters
  Start();
  rtl::TextFile t;
  rtl::Assign(t, "C:\\LOG.TXT");
  rtl::Rewrite(t);
  const std::string line(98, 'x');  // 100 bytes with its line end
  // Ten lines take 1000 of the 1024 bytes. The eleventh would need 1100, so the last 24 bytes stay
  // unused instead of holding part of a line.
  for (int i = 0; i < 12; ++i) rtl::WriteLine(t, line);
  rtl::Close(t);
  EXPECT_EQ(rtl::IoResult(), 101);
  const std::string kept = tm.cDrive.Read("LOG.TXT");
  EXPECT_EQ(kept.size(), 1000u);  // ten whole lines; the eleventh did not fit
  EXPECT_EQ(kept.substr(kept.size() - 2), "\r\n");
}

// A bare line feed ends a line just as CR LF does. Writing to a text file opened with Reset gives
// 105.
TEST_F(RunTime, TextFilesLinesCutLinesAndEndOfFileMark) {
  tm.cDrive.Write("IN.TXT", "first line\r\nsecond\nthird line that is long\r\n\x1Ahidden\r\n");
  Start();
  rtl::TextFile t;
  rtl::Assign(t, "IN.TXT");
  rtl::Reset(t);
  EXPECT_EQ(rtl::ReadLine(t), "first line");
  EXPECT_EQ(rtl::ReadLine(t), "second");
  EXPECT_EQ(rtl::ReadLine(t, 5), "third");  // the rest of the line is passed over
  EXPECT_TRUE(rtl::Eof(t));                 // 1Ah ends the file
  EXPECT_EQ(rtl::ReadLine(t), "");
  rtl::WriteLine(t, "no");
  EXPECT_EQ(rtl::IoResult(), 105);
  rtl::Close(t);

  tm.cDrive.Write("OUT.TXT", "one\r\n\x1A");
  rtl::Assign(t, "OUT.TXT");
  // Append has to start on top of the 1Ah mark. Left in place, the mark would end the file for a
  // reader before the new line.
  rtl::Append(t);
  rtl::WriteLine(t, "two");
  rtl::Close(t);
  EXPECT_EQ(rtl::IoResult(), 0);
  EXPECT_EQ(tm.cDrive.Read("OUT.TXT"), "one\r\ntwo\r\n");
}

TEST_F(RunTime, ChDirSelectsTheDriveAndFailureKeepsIt) {
  TempDir d;
  d.Mkdir("TOOLS");
  tm.config.drives.push_back(machine::DriveSpec{'D', {d.str()}, false, false, false});
  tm.cDrive.Mkdir("WORK");
  Start();
  rtl::ChDir("C:\\WORK");
  rtl::ChDir("D:\\NONE");
  EXPECT_EQ(rtl::IoResult(), 3);
  EXPECT_EQ(rtl::GetDir(), "C:\\WORK");
  rtl::ChDir("Q:");
  EXPECT_EQ(rtl::IoResult(), 15);
  EXPECT_EQ(rtl::GetDir(), "C:\\WORK");
  rtl::ChDir("D:");
  EXPECT_EQ(rtl::IoResult(), 0);
  EXPECT_EQ(rtl::GetDir(), "D:\\");
  rtl::ChDir("tools");
  EXPECT_EQ(rtl::GetDir(), "D:\\TOOLS");
  // C: keeps its own directory while D: is current, and FExpand uses it for c:x.com below. Drive
  // 17 is Q:, which does not exist and is reported at its root.
  EXPECT_EQ(rtl::GetDir(3), "C:\\WORK");
  EXPECT_EQ(rtl::GetDir(17), "Q:\\");
  EXPECT_EQ(rtl::FExpand(""), "D:\\TOOLS\\");
  EXPECT_EQ(rtl::FExpand("c:x.com"), "C:\\WORK\\X.COM");
  EXPECT_EQ(rtl::FExpand(".."), "D:\\");
  EXPECT_EQ(rtl::FExpand("C:"), "C:\\WORK\\");
}

// DosError is 2 when nothing matches, 18 when the matches run out and 3 when the directory itself
// is missing.
TEST_F(RunTime, SearchReportsThroughDosError) {
  tm.cDrive.Write("A.COM", "a");
  tm.cDrive.Mkdir("SUB");
  Start();
  rtl::SearchRec rec;
  rtl::FindFirst("C:\\*.EXE", machine::attr::kAnyFile, rec);
  EXPECT_EQ(rtl::DosError, 2);
  EXPECT_EQ(rec.name, "");
  rtl::FindFirst("C:\\*.COM", machine::attr::kAnyFile, rec);
  ASSERT_EQ(rtl::DosError, 0);
  EXPECT_EQ(rec.name, "A.COM");
  EXPECT_EQ(rec.size, 1);
  rtl::FindNext(rec);
  EXPECT_EQ(rtl::DosError, 18);
  rtl::FindFirst("C:\\NODIR\\*.*", machine::attr::kAnyFile, rec);
  EXPECT_EQ(rtl::DosError, 3);
  EXPECT_EQ(rtl::IoResult(), 0);  // searches leave the I/O result alone
}

// FSearch passes over the directory called HALDOR.EXE in C:\DIR and the missing C:\NONE. A name
// found from the current directory comes back as it was given, not as a full path.
TEST_F(RunTime, FileSearchNamesAndParameters) {
  tm.cDrive.Write("TOOLS/HALDOR.EXE", "MZ");
  tm.cDrive.Mkdir("DIR/HALDOR.EXE");
  tm.config.programArgs = {"C:\\DOS", "/R"};
  Start();
  EXPECT_EQ(rtl::FSearch("HALDOR.EXE", "C:\\DIR;C:\\NONE;C:\\TOOLS"), "C:\\TOOLS\\HALDOR.EXE");
  EXPECT_EQ(rtl::FSearch("HALDOR.EXE", "C:\\DIR"), "");
  EXPECT_EQ(rtl::FSearch("TOOLS\\HALDOR.EXE", ""), "TOOLS\\HALDOR.EXE");
  std::string dir, name, ext;
  rtl::FSplit("C:\\TOOLS\\HALDOR.EXE", dir, name, ext);
  EXPECT_EQ(dir + "|" + name + "|" + ext, "C:\\TOOLS\\|HALDOR|.EXE");
  EXPECT_EQ(rtl::ParamCount(), 2);
  EXPECT_EQ(rtl::ParamStr(0), machine::Current().ProgramPath());
  EXPECT_EQ(rtl::ParamStr(2), "/R");
  EXPECT_EQ(rtl::ParamStr(3), "");
  EXPECT_EQ(rtl::GetEnv("path"), rtl::GetEnv("PATH"));
  EXPECT_FALSE(rtl::GetEnv("COMSPEC").empty());
}

// The run time reaches only the machine that is current, and says so when
// none is: a machine that went leaves nothing behind to reach.
TEST(RunTimePlatform, FollowsTheCurrentMachineAndRefusesWithoutOne) {
  {
    // The inner block destroys the machine, so the ParamCount call after it runs with none
    // current.
    TestMachine tm;
    tm.config.programArgs = {"/A"};
    tm.Start();
    EXPECT_EQ(rtl::ParamStr(1), "/A");
    EXPECT_EQ(&rtl::ThePlatform().dos, &tm.m().dos());
  }
  try {
    rtl::ParamCount();
    ADD_FAILURE() << "the run time reached a machine after it went";
  } catch (const machine::HostError& e) {
    EXPECT_EQ(e.status(), machine::host_status::kSoftware);
    EXPECT_STREQ(e.what(), "no machine is running");
  }
}

TEST_F(RunTime, HostDriveSearchAndLeakingFreeSpace) {
  tm.cDrive.Write("SUB/B.COM", "b");
  tm.config.settings.leakBytes[2] = 4096;
  tm.config.settings.freeBytes[2] = 1'000'000;  // the host's own free space moves under tests
  Start();
  std::string names;
  rtl::SearchRec rec;
  for (rtl::FindFirst("C:\\SUB\\*.*", machine::attr::kAnyFile, rec); rtl::DosError == 0;
       rtl::FindNext(rec))
    names += rec.name + " ";
  EXPECT_EQ(names, ". .. B.COM ");
  const int64_t before = rtl::DiskFree(0);
  // 1,000,000 / 512 is a little over 1953, and 1953 * 512 is 999,936.
  EXPECT_EQ(before, 999'936);  // whole 512-byte clusters
  rtl::File f;
  rtl::Assign(f, "C:\\SUB\\B.COM");
  // Opened for reading only, so the 4096 bytes missing afterwards cannot come from a write.
  rtl::FileOpenMode = 0;
  rtl::Reset(f);
  rtl::Close(f);
  EXPECT_EQ(rtl::IoResult(), 0);
  EXPECT_EQ(rtl::DiskFree(0), before - 4096);
  EXPECT_EQ(rtl::DiskFree(9), -1);
}

TEST_F(RunTime, NamesAndAttributes) {
  tm.cDrive.Write("CONFIG.SYS", "x");
  Start();
  rtl::SetFAttr("C:\\CONFIG.SYS", machine::attr::kReadOnly | machine::attr::kHidden);
  EXPECT_EQ(rtl::GetFAttr("C:\\CONFIG.SYS"), machine::attr::kReadOnly | machine::attr::kHidden);
  rtl::Erase("C:\\CONFIG.SYS");
  EXPECT_EQ(rtl::IoResult(), 5);
  rtl::SetFAttr("C:\\CONFIG.SYS", machine::attr::kArchive);
  // The escape ends at EB because Y is not a hex digit. The name then holds a byte above 7Fh,
  // which must survive the way through the host folder.
  rtl::Rename("C:\\CONFIG.SYS", "C:\\CONFIG.\xEBYS");
  EXPECT_EQ(rtl::IoResult(), 0);
  // A result of 0 could also mean a file without attributes; the pending 2 is what shows that the
  // old name is gone.
  EXPECT_EQ(rtl::GetFAttr("C:\\CONFIG.SYS"), 0);
  EXPECT_EQ(rtl::IoResult(), 2);
  EXPECT_EQ(rtl::GetFAttr("C:\\CONFIG.\xEBYS"), machine::attr::kArchive);
}

}  // namespace
}  // namespace kestrum::test
