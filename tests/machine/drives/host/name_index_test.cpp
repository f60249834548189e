#include "machine/drives/host/name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace machine {
namespace {

// Names numbered by their place in a list, as a folder's entries are.
struct Names {
  std::vector<std::string> list;
  NameIndex index;
  std::string_view operator()(uint32_t n) const { return list[n]; }
  bool Add(std::string name) {
    list.push_back(std::move(name));
    const bool added = index.Insert(static_cast<uint32_t>(list.size() - 1), *this);
    if (!added) list.pop_back();
    return added;
  }
  uint32_t Find(std::string_view name) const { return index.Find(name, *this); }
};

TEST(NameIndex, FindsEveryNameAddedAndRefusesTwins) {
  Names names;
  EXPECT_EQ(names.Find("A"), NameIndex::kNone);  // never reset: empty, not broken
  names.index.Reset(4);
  // Far more names than the room asked for, so that the table grows several
  // times; names that differ in one byte and the empty name among them.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(names.Add("N" + std::to_string(i) + ".COM")) << i;
  ASSERT_TRUE(names.Add(""));
  EXPECT_FALSE(names.Add("N7.COM"));
  EXPECT_FALSE(names.Add(""));
  for (uint32_t n = 0; n < names.list.size(); ++n) EXPECT_EQ(names.Find(names.list[n]), n);
  for (const char* missing : {"N1000.COM", "N7.CO", "n7.com", "N7.COMX"}) {
    EXPECT_EQ(names.Find(missing), NameIndex::kNone) << missing;
  }
  names.index.Reset(0);
  EXPECT_EQ(names.Find("N7.COM"), NameIndex::kNone);
}

}  // namespace
}  // namespace machine
