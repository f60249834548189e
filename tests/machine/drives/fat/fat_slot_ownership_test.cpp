// A rename or delete on a FAT image takes with it only the long-name slots
// that belong to the file: entries right before it whose attribute merely
// has its low bits set stay as they are, and slots that do not match are
// long-name parts of no entry, which the tidy-up deletes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fat_test_support.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {
namespace {

struct NeighbourCase {
  const char* what;
  std::string folder;  // where INF.COM lies: "" for the root
  std::string entry;   // the neighbour given an odd attribute, in `entryFolder`
  std::string entryFolder;
  char attribute;
};

TEST(FatSlotOwnership, RemoveModeLeavesANeighbourWithOddAttributesAlone) {
  const NeighbourCase cases[] = {
      {"folder with attribute 7Fh", "", "KEEP       ", "", '\x7F'},
      {"'..' with attribute FFh", "SUB        ", "..         ", "SUB        ", '\xFF'},
  };
  for (const NeighbourCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string image = (dir.path() / "a.img").string();
    MakeFatImage(image, 1440, 12, "MYLABEL");
    dir.Write("NOTES.TXT", "notes\r\n");
    dir.Write("INF.COM", SignatureFile(1000, 2300));
    const std::string to = c.folder.empty() ? "::/INF.COM" : "::/SUB/INF.COM";
    // INF.COM comes right after KEEP in the root, and after ".." in SUB.
    ASSERT_EQ(0, Shell("mmd -i " + Quote(image) + " ::/KEEP"));
    ASSERT_EQ(0, Shell("mcopy -i " + Quote(image) + " " + Quote(dir.str() + "/NOTES.TXT") +
                       " ::/KEEP/NOTES.TXT"));
    if (!c.folder.empty()) {
      ASSERT_EQ(0, Shell("mmd -i " + Quote(image) + " ::/SUB"));
    }
    ASSERT_EQ(0,
              Shell("mcopy -i " + Quote(image) + " " + Quote(dir.str() + "/INF.COM") + " " + to));
    const uint64_t at = EntryOffset(image, c.entry, c.entryFolder);
    PokeBytes(image, at + 11, std::string(1, c.attribute));
    std::string report;
    ASSERT_TRUE(FsckClean(image, &report)) << report;
    const std::string before = PeekBytes(image, at, 32);

    const BinaryRun run = RunKestrum(
        dir, {"--headless", "--drive", "A=" + image, "--keys", "a Enter n n", "A:", "/R"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("INF.COM, is infected by Big Morlap, renamed to *.KRX."),
              std::string::npos)
        << run.out;
    EXPECT_EQ(PeekBytes(image, at, 32), before);
    EXPECT_NO_THROW(EntryOffset(image, "INF     KRX", c.folder));
    EXPECT_NO_THROW(EntryOffset(image, "NOTES   TXT", "KEEP       "));
    EXPECT_TRUE(FsckClean(image, &report)) << report;
  }
}

// What is done to the long-name slots of "A Long Name.com" before the file is
// deleted or renamed, and whether they still belong to it. Slots that belong
// go with a delete or a rename to another name, and take the new extension
// when only that changes; slots that do not belong are never touched.
struct SlotCase {
  const char* what;
  int slot;      // 0: the slot right before the short entry, 1: the one before that
  int byte;      // which byte of the slot is changed ...
  char value;    // ... to what
  bool belongs;  // whether the slots go with the file
};

TEST(FatSlotOwnership, OnlyAnOrderedRunWithTheShortNamesChecksumGoes) {
  const SlotCase cases[] = {
      {"intact", 0, 11, '\x0F', true},
      {"slot attribute 4Fh still marks a slot", 0, 11, '\x4F', true},
      {"checksum of the nearest slot differs", 0, 13, '\x00', false},
      {"checksum of the farthest slot differs", 1, 13, '\x00', false},
      {"sequence number out of order", 0, 0, '\x02', false},
      {"farthest slot lacks the last-slot flag", 1, 0, '\x02', false},
      {"nearest slot is a 1Fh entry", 0, 11, '\x1F', false},
  };
  const char* ops[] = {"delete", "rename", "extension"};
  for (const SlotCase& c : cases) {
    for (const std::string op : ops) {
      SCOPED_TRACE(std::string(c.what) + ", " + op);
      TempDir dir;
      const std::string image = (dir.path() / "a.img").string();
      MakeFatImage(image, 1440, 12);
      dir.Write("A Long Name.com", "abc");
      ASSERT_EQ(0, Shell("mcopy -i " + Quote(image) + " " + Quote(dir.str() + "/A Long Name.com") +
                         " ::/"));
      const uint64_t entry = EntryOffset(image, "ALONGN~1COM");
      const uint64_t slot = entry - 32 * uint64_t(c.slot + 1);
      PokeBytes(image, slot + uint64_t(c.byte), std::string(1, c.value));
      const std::string slots = PeekBytes(image, entry - 64, 64);
      ASSERT_EQ(slots[0], c.slot == 1 && c.byte == 0 ? '\x02' : '\x42');

      auto drive = MountFatImage(image);
      ASSERT_EQ(0, op == "delete"   ? drive->Remove("\\ALONGN~1.COM")
                   : op == "rename" ? drive->Rename("\\ALONGN~1.COM", "\\OTHERN~1.KRX")
                                    : drive->Rename("\\ALONGN~1.COM", "\\ALONGN~1.KRX"));
      drive.reset();
      const std::string after = PeekBytes(image, entry - 64, 64);
      if (op == "extension" && c.belongs) {
        const std::string listing = ShellOutput("mdir -i " + Quote(image) + " -a ::/");
        EXPECT_NE(listing.find("A Long Name.krx"), std::string::npos) << listing;
        std::string report;
        EXPECT_TRUE(FsckClean(image, &report)) << report;
        continue;
      }
      for (int i = 0; i < 2; ++i) {
        const std::string was = slots.substr(size_t(32 * i), 32);
        if (c.belongs) {
          EXPECT_EQ(after[size_t(32 * i)], '\xE5') << "slot " << i;
        } else if ((was[11] & 0x3F) == 0x0F) {
          // Not the file's: a long-name part that belongs to no entry, which
          // fsck.fat reports; the tidy-up before the first change deletes it.
          EXPECT_EQ(after[size_t(32 * i)], '\xE5') << "slot " << i;
          EXPECT_EQ(after.substr(size_t(32 * i) + 1, 31), was.substr(1)) << "slot " << i;
        } else {
          EXPECT_EQ(after.substr(size_t(32 * i), 32), was) << "slot " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrum::test
