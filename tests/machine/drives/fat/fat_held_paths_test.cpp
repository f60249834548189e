// What the FAT drive keeps between calls to find names quickly (the folder
// the last path led to, a table of each folder's names) follows every change
// made through the drive: a look right after a change sees the change.
#include <gtest/gtest.h>

#include <functional>

#include "machine/dos/dos_error.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

namespace de = machine::dos_error;

// What a lookup should give: the DOS error, and the size when found.
struct Expect {
  std::string path;
  machine::DosResult result;
  uint32_t size = 0;
};

struct Case {
  const char* name;
  // Made through the drive before the change; each name is looked up once,
  // so that the drive holds its folder and its names.
  std::function<void(machine::Drive&)> change;
  std::vector<Expect> after;
};

std::string FileName(int i) {
  return "F" + std::to_string(i) + ".COM";
}

// \A holds 20 files (more than a folder looked through one by one), the
// size of F<i> is 10 + i; \B holds one file.
void Fill(machine::Drive& drive) {
  ASSERT_EQ(drive.MakeDirectory("\\A"), 0);
  ASSERT_EQ(drive.MakeDirectory("\\B"), 0);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(WriteWhole(drive, "\\A\\" + FileName(i), std::string(10 + i, 'a')), 0);
  }
  ASSERT_EQ(WriteWhole(drive, "\\B\\ONE.COM", "one"), 0);
}

const Case kCases[] = {
    {"FileAddedToAFolderOfManyNames",
     [](machine::Drive& d) { ASSERT_EQ(WriteWhole(d, "\\A\\NEW.COM", "new!"), 0); },
     {{"\\A\\NEW.COM", de::kNone, 4}, {"\\A\\F19.COM", de::kNone, 29}}},
    {"FileRenamedInPlace",
     [](machine::Drive& d) { ASSERT_EQ(d.Rename("\\A\\F3.COM", "\\A\\G3.COM"), 0); },
     {{"\\A\\F3.COM", de::kFileNotFound}, {"\\A\\G3.COM", de::kNone, 13}}},
    {"FileMovedToAnotherFolder",
     [](machine::Drive& d) { ASSERT_EQ(d.Rename("\\A\\F5.COM", "\\B\\F5.COM"), 0); },
     {{"\\A\\F5.COM", de::kFileNotFound}, {"\\B\\F5.COM", de::kNone, 15}}},
    {"FileRemoved",
     [](machine::Drive& d) { ASSERT_EQ(d.Remove("\\A\\F7.COM"), 0); },
     {{"\\A\\F7.COM", de::kFileNotFound}, {"\\A\\F8.COM", de::kNone, 18}}},
    {"FolderRenamed",
     [](machine::Drive& d) { ASSERT_EQ(d.Rename("\\B", "\\C"), 0); },
     {{"\\B\\ONE.COM", de::kPathNotFound}, {"\\C\\ONE.COM", de::kNone, 3}}},
    {"FolderRemovedAndMadeAgain",
     [](machine::Drive& d) {
       ASSERT_EQ(d.Remove("\\B\\ONE.COM"), 0);
       ASSERT_EQ(d.RemoveDirectory("\\B"), 0);
       ASSERT_EQ(d.MakeDirectory("\\B"), 0);
     },
     {{"\\B\\ONE.COM", de::kFileNotFound}, {"\\A\\F0.COM", de::kNone, 10}}},
    {"FolderRenamedAndAnotherGivenItsName",
     [](machine::Drive& d) {
       ASSERT_EQ(d.Rename("\\B", "\\OLD"), 0);
       ASSERT_EQ(d.Rename("\\A", "\\B"), 0);
     },
     {{"\\B\\ONE.COM", de::kFileNotFound},
      {"\\B\\F2.COM", de::kNone, 12},
      {"\\OLD\\ONE.COM", de::kNone, 3},
      {"\\A\\F2.COM", de::kPathNotFound}}},
};

class FatHeldPaths : public ::testing::TestWithParam<Case> {};

TEST_P(FatHeldPaths, ALookAfterAChangeSeesIt) {
  TempDir dir;
  const std::string image = (dir.path() / "disk.img").string();
  MakeFatImage(image, 16384, 16);
  const auto drive = MountFatImage(image);
  Fill(*drive);
  machine::DirEntry entry;
  for (int i = 0; i < 20; ++i) ASSERT_EQ(drive->Lookup("\\A\\" + FileName(i), entry), 0);
  ASSERT_EQ(drive->Lookup("\\B\\ONE.COM", entry), 0);
  GetParam().change(*drive);
  // The same looks on this drive and on a fresh mount of what it wrote.
  const auto fresh = MountFatImage(image, true);
  for (machine::Drive* d : {drive.get(), fresh.get()}) {
    for (const Expect& e : GetParam().after) {
      machine::DirEntry found;
      EXPECT_EQ(d->Lookup(e.path, found), e.result) << e.path;
      std::string bytes;
      EXPECT_EQ(ReadWhole(*d, e.path, bytes), e.result) << e.path;
      if (e.result == de::kNone) {
        EXPECT_EQ(found.size, e.size) << e.path;
        EXPECT_EQ(bytes.size(), e.size) << e.path;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FatHeldPaths, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
}  // namespace kestrum::test
