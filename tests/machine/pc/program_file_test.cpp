// KESTRUM.EXE as the build wrote it: a well-formed MZ file whose header
// describes exactly the bytes it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/core/little_endian.h"
#include "machine/pc/shipped_program.h"

namespace {

uint16_t Word(const std::vector<uint8_t>& b, size_t at) {
  return machine::Le16(b.data() + at);
}

TEST(ProgramFile, HeaderMatchesTheFile) {
  const std::vector<uint8_t>& file = machine::ShippedProgramFile();
  ASSERT_GE(file.size(), 64u);
  EXPECT_EQ(Word(file, 0), 0x5A4D);
  const uint32_t pages = Word(file, 4), lastPage = Word(file, 2);
  const uint32_t described = lastPage == 0 ? pages * 512 : (pages - 1) * 512 + lastPage;
  EXPECT_EQ(described, file.size());

  const uint32_t headerBytes = Word(file, 8) * 16u;
  const uint32_t relocations = Word(file, 6), table = Word(file, 0x18);
  EXPECT_GE(table, 0x1Cu);
  EXPECT_LE(table + 4 * relocations, headerBytes);
  const uint32_t imageBytes = static_cast<uint32_t>(file.size()) - headerBytes;
  for (uint32_t i = 0; i < relocations; ++i) {
    const uint32_t at = Word(file, table + 4 * i + 2) * 16u + Word(file, table + 4 * i);
    EXPECT_LT(at + 1, imageBytes) << "relocation " << i;
  }
  // Entry point and stack lie inside the load image.
  EXPECT_LT(Word(file, 0x16) * 16u + Word(file, 0x14), imageBytes);
  EXPECT_LE(Word(file, 0x0E) * 16u + Word(file, 0x10), imageBytes + Word(file, 0x0A) * 16u);

  // The checksum makes the words of the whole file add up to FFFFh.
  uint16_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2)
    sum = static_cast<uint16_t>(sum + (file[i] | (i + 1 < file.size() ? file[i + 1] << 8 : 0)));
  EXPECT_EQ(sum, 0xFFFF);
}

TEST(ProgramFile, LoadImageIsLargerThanOneTransferBlock) {
  // The self-restore moves a file back in 4096-byte blocks; the shipped file
  // takes more than one, so the block loop is exercised on the real file.
  EXPECT_GT(machine::ShippedProgramFile().size(), 4096u);
}

}  // namespace
