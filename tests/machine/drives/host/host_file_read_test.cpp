// Reads of a host file opened for reading: small reads come from one read of
// the file's head, and must still see every change made on the drive.
#include <string>

#include "tests/machine/drives/host/host_drive_fixture.h"

namespace kestrum::test {
namespace {

namespace open_mode = machine::open_mode;

std::string ReadSome(machine::OpenFile& file, uint32_t count) {
  std::string out(count, '\0');
  uint32_t got = 0;
  EXPECT_EQ(file.Read(reinterpret_cast<uint8_t*>(out.data()), count, got), 0);
  out.resize(got);
  return out;
}

TEST_F(HostDriveTest, SmallReadsFollowPositionEndAndWritesThroughOtherHandles) {
  std::string head;
  for (int i = 0; i < 200; ++i) head += static_cast<char>('A' + i % 26);
  dir.Write("data.bin", head);
  std::unique_ptr<machine::OpenFile> reader;
  ASSERT_EQ(drive().Open("\\DATA.BIN", open_mode::kRead, reader), 0);
  EXPECT_EQ(ReadSome(*reader, 30), head.substr(0, 30));
  uint32_t at = 0;
  ASSERT_EQ(reader->Seek(0, machine::SeekOrigin::kStart, at), 0);
  EXPECT_EQ(ReadSome(*reader, 100), head.substr(0, 100));
  // Past what the first read held, and across the end of the file.
  ASSERT_EQ(reader->Seek(150, machine::SeekOrigin::kStart, at), 0);
  EXPECT_EQ(ReadSome(*reader, 4), head.substr(150, 4));
  ASSERT_EQ(reader->Seek(190, machine::SeekOrigin::kStart, at), 0);
  EXPECT_EQ(ReadSome(*reader, 30), head.substr(190));
  EXPECT_EQ(ReadSome(*reader, 30), "");
  EXPECT_EQ(reader->Position(), 200u);

  // A write through another handle is seen by the next read of this one.
  std::unique_ptr<machine::OpenFile> writer;
  ASSERT_EQ(drive().Open("\\DATA.BIN", open_mode::kReadWrite, writer), 0);
  ASSERT_EQ(reader->Seek(0, machine::SeekOrigin::kStart, at), 0);
  EXPECT_EQ(ReadSome(*reader, 10), head.substr(0, 10));
  uint32_t put = 0;
  ASSERT_EQ(writer->Write(reinterpret_cast<const uint8_t*>("xyz"), 3, put), 0);
  ASSERT_EQ(reader->Seek(0, machine::SeekOrigin::kStart, at), 0);
  EXPECT_EQ(ReadSome(*reader, 10), "xyz" + head.substr(3, 7));
  // So is a truncation.
  ASSERT_EQ(writer->Seek(5, machine::SeekOrigin::kStart, at), 0);
  ASSERT_EQ(writer->TruncateHere(), 0);
  ASSERT_EQ(reader->Seek(0, machine::SeekOrigin::kStart, at), 0);
  EXPECT_EQ(ReadSome(*reader, 10), "xyz" + head.substr(3, 2));
  writer->Close();
  reader->Close();
}

}  // namespace
}  // namespace kestrum::test
