// An image file hands out the sector it read last again without reading it;
// any write over any byte of that sector, through the whole disk or through a
// partition of it, makes the next read see what the file holds.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "machine/disk/image_device.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

constexpr uint64_t kSector = 512;
constexpr uint64_t kHeld = 5 * kSector;  // the sector read before each write

struct WriteCase {
  const char* name;
  uint64_t offset;
  size_t bytes;
};

const WriteCase kWrites[] = {
    {"TheSectorItself", kHeld, kSector},
    {"ARunAroundIt", kHeld - kSector, 3 * kSector},
    {"ItsLastByte", kHeld + kSector - 1, 1},
    {"ARunEndingInItsFirstByte", kHeld - 9, 10},
};

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string Image(const TempDir& dir) {
  std::string bytes(16 * kSector, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / kSector);
  return dir.Write("disk.img", bytes).string();
}

class ImageFileHeldSector : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ImageFileHeldSector, AReadAfterAWriteOverItSeesTheWrite) {
  TempDir dir;
  const std::string path = Image(dir);
  machine::ImageFile file(path, false);
  uint8_t sector[kSector];
  ASSERT_TRUE(file.ReadAt(kHeld, sector, kSector));
  const std::string written(GetParam().bytes, '\xEE');
  ASSERT_TRUE(file.WriteAt(GetParam().offset, reinterpret_cast<const uint8_t*>(written.data()),
                           written.size()));
  ASSERT_TRUE(file.ReadAt(kHeld, sector, kSector));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(sector), kSector),
            FileBytes(path).substr(kHeld, kSector));
}

INSTANTIATE_TEST_SUITE_P(Cases, ImageFileHeldSector, ::testing::ValuesIn(kWrites),
                         [](const ::testing::TestParamInfo<WriteCase>& p) {
                           return std::string(p.param.name);
                         });

TEST(ImageFileHeldSector, AWriteThroughAPartitionReachesTheWholeDisk) {
  TempDir dir;
  const std::string path = Image(dir);
  auto file = std::make_shared<machine::ImageFile>(path, false);
  machine::ImageDevice whole(file);
  machine::ImageDevice partition(file, 4, 8);  // sectors 4 to 11 of the disk
  uint8_t sector[kSector];
  ASSERT_EQ(whole.Read(5, 1, sector), machine::SectorStatus::kOk);
  uint8_t ones[kSector];
  std::fill(std::begin(ones), std::end(ones), 0x11);
  ASSERT_EQ(partition.Write(1, 1, ones), machine::SectorStatus::kOk);
  ASSERT_EQ(whole.Read(5, 1, sector), machine::SectorStatus::kOk);
  EXPECT_EQ(sector[0], 0x11);
  EXPECT_EQ(sector[kSector - 1], 0x11);
}

}  // namespace
}  // namespace kestrum::test
