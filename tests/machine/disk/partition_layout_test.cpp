// The partitions of a disk read from its master boot record and the chain of
// extended boot records: numbered as DOS's partitioning tool numbers them,
// grouped as DOS letters them, and a hostile chain cut off with a reason.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "machine/disk/partition.h"

namespace machine {
namespace {

// A disk of `sectors` sectors held as a map of the sectors that are not zero.
struct Disk {
  uint64_t sectors = 100000;
  std::map<uint64_t, std::vector<uint8_t>> data;
  int reads = 0;

  std::vector<uint8_t>& At(uint64_t lba) {
    auto& s = data[lba];
    if (s.empty()) {
      s.assign(512, 0);
      s[510] = 0x55;
      s[511] = 0xAA;
    }
    return s;
  }
  void Entry(uint64_t lba, int index, uint8_t type, uint32_t first, uint32_t count) {
    uint8_t* e = At(lba).data() + 0x1BE + 16 * index;
    e[4] = type;
    std::memcpy(e + 8, &first, 4);
    std::memcpy(e + 12, &count, 4);
  }
  DiskLayout Layout() {
    return ReadDiskLayout(At(0).data(), sectors, [this](uint64_t lba, uint8_t* out) {
      ++reads;
      EXPECT_LT(lba, sectors) << "read past the end of the disk";
      auto it = data.find(lba);
      if (it == data.end()) {
        std::memset(out, 0, 512);
      } else {
        std::memcpy(out, it->second.data(), 512);
      }
      return true;
    });
  }
};

// The usual DOS disk: a primary partition, an extended one of three logical
// drives (one of them not FAT), and another primary after it.
Disk DosDisk() {
  Disk d;
  d.Entry(0, 0, 0x06, 63, 1000);
  d.Entry(0, 1, 0x0F, 2000, 30000);
  d.Entry(0, 2, 0x0E, 40000, 1000);
  // Logical drives: each record's first entry is relative to the record,
  // its link relative to the start of the extended partition.
  d.Entry(2000, 0, 0x06, 63, 1000);
  d.Entry(2000, 1, 0x05, 2000, 3000);
  d.Entry(4000, 0, 0x83, 63, 1000);
  d.Entry(4000, 1, 0x05, 5000, 3000);
  d.Entry(7000, 0, 0x0B, 63, 1000);
  return d;
}

TEST(PartitionLayout, SlotsAndLetterOrderFollowDos) {
  Disk d = DosDisk();
  const DiskLayout layout = d.Layout();
  EXPECT_TRUE(layout.problems.empty());
  struct Want {
    int slot;
    bool logical;
    uint8_t type;
    uint64_t first;
  };
  const std::vector<Want> want = {{1, false, 0x06, 63},
                                  {3, false, 0x0E, 40000},
                                  {5, true, 0x06, 2063},
                                  {6, true, 0x83, 4063},
                                  {7, true, 0x0B, 7063}};
  ASSERT_EQ(layout.partitions.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(layout.partitions[i].slot, want[i].slot);
    EXPECT_EQ(layout.partitions[i].logical, want[i].logical);
    EXPECT_EQ(layout.partitions[i].type, want[i].type);
    EXPECT_EQ(layout.partitions[i].firstSector, want[i].first);
  }
  const LetterGroups groups = DosLetterGroups(layout);
  auto slots = [](const std::vector<DiskPartition>& ps) {
    std::vector<int> out;
    for (const DiskPartition& p : ps) out.push_back(p.slot);
    return out;
  };
  EXPECT_EQ(slots(groups.firstPrimary), std::vector<int>{1});
  EXPECT_EQ(slots(groups.logical), (std::vector<int>{5, 7}));  // 83h gets no letter
  EXPECT_EQ(slots(groups.otherPrimary), std::vector<int>{3});
}

TEST(PartitionLayout, AHostileChainEndsWithAReasonAndNoReadOutsideTheDisk) {
  const struct Case {
    const char* name;
    void (*make)(Disk&);
    size_t logicalKept;
    const char* reason;
  } cases[] = {
      {"a record links to itself", [](Disk& d) { d.Entry(4000, 1, 0x05, 2000, 3000); }, 2,
       "loops back to sector 4000"},
      {"a link leaves the extended partition", [](Disk& d) { d.Entry(4000, 1, 0x05, 90000, 3000); },
       2, "outside its extended partition"},
      {"the extended partition lies past the end",
       [](Disk& d) {
         d.Entry(0, 1, 0x05, 2000, 4000000000u);
         d.Entry(4000, 1, 0x05, 3999000000u, 3000);
       },
       2, "past the end of the disk"},
      {"a record without its signature", [](Disk& d) { d.At(4000)[511] = 0; }, 1,
       "does not end in 55h AAh"},
      {"a chain longer than any DOS letters",
       [](Disk& d) {
         for (uint32_t i = 0; i < 200; ++i) {
           d.Entry(2000 + 10 * i, 0, 0x06, 1, 8);
           d.Entry(2000 + 10 * i, 1, 0x05, 10 * (i + 1), 10);
         }
       },
       static_cast<size_t>(kMaxLogicalDrives), "past 64 logical drives"},
      {"a logical drive starts past the end", [](Disk& d) { d.Entry(7000, 0, 0x06, 200000, 10); },
       2, "logical drive 7 starts at"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Disk d = DosDisk();
    c.make(d);
    const DiskLayout layout = d.Layout();
    size_t logical = 0;
    for (const DiskPartition& p : layout.partitions) logical += p.logical ? 1 : 0;
    EXPECT_EQ(logical, c.logicalKept);
    ASSERT_EQ(layout.problems.size(), 1u);
    EXPECT_NE(layout.problems[0].find(c.reason), std::string::npos) << layout.problems[0];
    EXPECT_LE(d.reads, kMaxLogicalDrives);
  }
}

TEST(PartitionLayout, TypeBytesDosMounts) {
  for (int type : {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E}) {
    EXPECT_TRUE(IsFatPartitionType(static_cast<uint8_t>(type))) << type;
  }
  for (int type : {0x00, 0x05, 0x07, 0x0F, 0x82, 0x83, 0x85}) {
    EXPECT_FALSE(IsFatPartitionType(static_cast<uint8_t>(type))) << type;
  }
  for (int type : {0x05, 0x0F, 0x85}) {
    EXPECT_TRUE(IsExtendedPartitionType(static_cast<uint8_t>(type))) << type;
  }
  EXPECT_EQ(PartitionTypeText(0x0C), "0Ch");
}

}  // namespace
}  // namespace machine
