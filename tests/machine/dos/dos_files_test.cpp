/*
 * Exercises the DOS file calls by name and by handle, checking the returned code, where 0 is
 * success, and then the stored bytes or names directly. A handle comes from Create or Open,
 * carries its own position and access mode through Read, Write and Seek, and is given back with
 * Close. Refused calls matter as much as successful ones, because a refusal must leave the drive
 * unchanged.
 */
#include <gtest/gtest.h>

#include "tests/machine/dos/dos_fixture.h"

namespace kestrum::test {
namespace {

namespace err = machine::dos_error;
using DosFiles = DosFixture;

TEST_F(DosFiles, HandlesStartAtFiveAndTwentyFilesAtMost) {
  std::vector<uint16_t> handles;
  for (int i = 0; i < 20; ++i) handles.push_back(MustCreate("F" + std::to_string(i)));
  EXPECT_EQ(handles.front(), 5);
  EXPECT_EQ(handles.back(), 24);
  uint16_t h = 0;
  // The handle table must be checked before the file is made, or the refused call would leave an
  // empty file behind.
  EXPECT_EQ(dos.Create("ONEMORE", 0, h), err::kTooManyOpenFiles);
  EXPECT_FALSE(c->Has("\\ONEMORE"));  // nothing left behind by the refused create
  EXPECT_EQ(dos.Open("F0", 0, h), err::kTooManyOpenFiles);
  EXPECT_EQ(dos.Close(handles[3]), 0);
  EXPECT_EQ(dos.Open("F0", 0, h), 0);
  // handles[3] is 8, the one gap in 5 to 24, so both the reuse and the number are certain.
  EXPECT_EQ(h, handles[3]);  // the lowest free handle comes back
  EXPECT_EQ(dos.Close(h), 0);
  EXPECT_EQ(dos.Close(h), err::kInvalidHandle);
  EXPECT_EQ(dos.Close(4), err::kInvalidHandle);
}

TEST_F(DosFiles, WriteReadSeekAndTruncateByZeroByteWrite) {
  const uint16_t h = MustCreate("C:\\DATA.BIN");
  WriteText(h, "0123456789");
  uint32_t pos = 0;
  ASSERT_EQ(dos.Seek(h, 4, machine::SeekOrigin::kStart, pos), 0);
  uint16_t put = 0;
  ASSERT_EQ(dos.Write(h, nullptr, 0, put), 0);  // a write of 0 bytes cuts the file here
  EXPECT_EQ(c->Data("\\DATA.BIN"), "0123");
  // The cut file has 4 bytes, so -2 from the end is position 2. The read then asks for 8 bytes and
  // gets the 2 that remain, which is success and not an error.
  ASSERT_EQ(dos.Seek(h, -2, machine::SeekOrigin::kEnd, pos), 0);
  EXPECT_EQ(pos, 2u);
  uint8_t buf[8] = {};
  uint16_t got = 0;
  ASSERT_EQ(dos.Read(h, buf, 8, got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), got), "23");
  EXPECT_EQ(dos.Seek(h, 0, static_cast<machine::SeekOrigin>(3), pos), err::kInvalidFunction);
  EXPECT_EQ(dos.Close(h), 0);
}

TEST_F(DosFiles, OpenModesAndAccess) {
  c->AddFile("\\RO.TXT", "x", machine::attr::kReadOnly);
  c->AddDir("\\SUB");
  c->AddFile("\\RW.TXT", "abc");
  uint16_t h = 0;
  EXPECT_EQ(dos.Open("RO.TXT", machine::open_mode::kReadWrite, h), err::kAccessDenied);
  EXPECT_EQ(dos.Create("RO.TXT", 0, h), err::kAccessDenied);
  EXPECT_EQ(dos.Open("SUB", 0, h), err::kAccessDenied);
  // Access modes run from 0 to 2; 3 is refused before any handle is given out.
  EXPECT_EQ(dos.Open("RW.TXT", 3, h), err::kInvalidAccessCode);
  ASSERT_EQ(dos.Open("RW.TXT", machine::open_mode::kRead, h), 0);
  uint16_t put = 0;
  EXPECT_EQ(dos.Write(h, reinterpret_cast<const uint8_t*>("z"), 1, put), err::kAccessDenied);
  dos.Close(h);
  ASSERT_EQ(dos.Open("RW.TXT", machine::open_mode::kWrite, h), 0);
  uint8_t b = 0;
  uint16_t got = 0;
  EXPECT_EQ(dos.Read(h, &b, 1, got), err::kAccessDenied);
  dos.Close(h);
}

TEST_F(DosFiles, NotFoundCodesTellTheFileFromThePath) {
  c->AddDir("\\SUB");
  uint16_t h = 0;
  // Only the last part of the name is missing here, so the file is reported. When a directory on
  // the way is missing, the path is.
  EXPECT_EQ(dos.Open("C:\\SUB\\NONE.TXT", 0, h), err::kFileNotFound);
  EXPECT_EQ(dos.Open("C:\\NODIR\\NONE.TXT", 0, h), err::kPathNotFound);
  EXPECT_EQ(dos.Create("C:\\NODIR\\NEW.TXT", 0, h), err::kPathNotFound);
  EXPECT_EQ(dos.Open("Q:\\X", 0, h), err::kInvalidDrive);
  EXPECT_EQ(dos.Open("C:\\SUB\\", 0, h), err::kFileNotFound);
  EXPECT_EQ(dos.Create("C:\\A*.TXT", 0, h), err::kPathNotFound);
  EXPECT_EQ(dos.Create("NUL", 0, h), err::kAccessDenied);  // no devices on this machine
  EXPECT_EQ(dos.Open("CON", 0, h), err::kFileNotFound);
}

TEST_F(DosFiles, WriteProtectedDriveRefusesEveryChange) {
  d->AddFile("\\OLD.TXT", "keep");
  uint16_t h = 0;
  ASSERT_EQ(dos.Open("D:\\OLD.TXT", machine::open_mode::kReadWrite, h), 0);
  // Protection is switched on after the open, so each write has to check the drive again and
  // cannot rely on what was true when the handle was made.
  d->writeProtected = true;
  uint16_t put = 0;
  EXPECT_EQ(dos.Write(h, reinterpret_cast<const uint8_t*>("x"), 1, put), err::kWriteProtect);
  // A write of 0 bytes would cut the file to nothing at position 0, so it counts as a change too.
  EXPECT_EQ(dos.Write(h, nullptr, 0, put), err::kWriteProtect);
  EXPECT_EQ(dos.SetFileTime(h, 0, 0), err::kWriteProtect);
  dos.Close(h);
  EXPECT_EQ(dos.Create("D:\\NEW.TXT", 0, h), err::kWriteProtect);
  EXPECT_EQ(dos.Delete("D:\\OLD.TXT"), err::kWriteProtect);
  EXPECT_EQ(dos.Rename("D:\\OLD.TXT", "D:\\OLD.KRX"), err::kWriteProtect);
  EXPECT_EQ(dos.SetAttributes("D:\\OLD.TXT", 0), err::kWriteProtect);
  EXPECT_EQ(dos.MakeDirectory("D:\\SUB"), err::kWriteProtect);
  EXPECT_EQ(d->Data("\\OLD.TXT"), "keep");
  EXPECT_FALSE(d->Has("\\NEW.TXT"));
  ASSERT_EQ(dos.Open("D:\\OLD.TXT", 0, h), 0);  // reading still works
  dos.Close(h);
}

TEST_F(DosFiles, FileTimeRoundTrip) {
  const uint16_t h = MustCreate("T.TXT");
  // Two different values, so that a mix-up of time and date would show.
  ASSERT_EQ(dos.SetFileTime(h, 0x1234, 0x2345), 0);
  uint16_t t = 0, dt = 0;
  ASSERT_EQ(dos.GetFileTime(h, t, dt), 0);
  EXPECT_EQ(t, 0x1234);
  EXPECT_EQ(dt, 0x2345);
  dos.Close(h);
}

}  // namespace
}  // namespace kestrum::test
