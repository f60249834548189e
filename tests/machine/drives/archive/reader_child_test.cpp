// The archive library reads in a child process: what the child hands back is
// what the library read, and a child that crashes or hangs leaves a clear
// account of the container instead of taking the program with it.
#include "machine/drives/archive/reader_child.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/drives/archive/archive_reader.h"

namespace machine::archive {
namespace {

// A tar in memory: a folder, a file, a hard link to it and a larger file.
std::vector<uint8_t> MakeTar() {
  std::vector<uint8_t> out(size_t{1} << 20);
  size_t used = 0;
  ::archive* a = ::archive_write_new();
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  const auto add = [a](const char* name, mode_t type, const std::string& bytes,
                       const char* link = nullptr) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name);
    archive_entry_set_filetype(e, type);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_mtime(e, 1000000000, 0);
    if (link) {
      archive_entry_set_hardlink(e, link);
    } else {
      archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
    }
    archive_write_header(a, e);
    if (!link) archive_write_data(a, bytes.data(), bytes.size());
    archive_entry_free(e);
  };
  add("GAMES", AE_IFDIR, "");
  add("GAMES/A.COM", AE_IFREG, "MZ program bytes");
  add("B.COM", AE_IFREG, "", "GAMES/A.COM");
  add("BIG.BIN", AE_IFREG, std::string(200000, 'x'));
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

class ReaderChildTest : public ::testing::Test {
 protected:
  void TearDown() override { ReaderChild() = ReaderChildSettings{}; }
};

TEST_F(ReaderChildTest, HandsBackWhatTheLibraryReads) {
  const std::vector<uint8_t> tar = MakeTar();
  const Source source{-1, tar.data(), tar.size()};
  std::string why;
  const std::optional<Contents> here = ReadArchiveHere(source, UnpackLimits{}, why);
  const std::optional<Contents> child = ReadArchive(source, UnpackLimits{}, why);
  ASSERT_TRUE(here && child) << why;
  EXPECT_EQ(child->format, "tar");
  EXPECT_EQ(child->damage, "");
  ASSERT_EQ(child->members.size(), 4u);
  ASSERT_EQ(here->members.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const Member& a = here->members[i];
    const Member& b = child->members[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.directory, a.directory);
    EXPECT_EQ(b.mtime, a.mtime);
    EXPECT_EQ(b.size, a.size);
    ASSERT_EQ(!b.data, !a.data);
    if (a.data) {
      EXPECT_EQ(*b.data, *a.data);
    }
  }
  // The hard link shares its target's bytes, as in this process.
  EXPECT_EQ(child->members[2].data, child->members[1].data);

  // Only the member wanted is read, and the reading stops after it.
  const std::optional<Contents> one = ReadArchive(
      source, UnpackLimits{}, why,
      ReadOptions{[](const std::string& name) { return name == "GAMES/A.COM"; }, 0, {}, {}, {}});
  ASSERT_TRUE(one) << why;
  ASSERT_EQ(one->members.size(), 2u);
  ASSERT_TRUE(one->members[1].data);
  EXPECT_EQ(std::string(one->members[1].data->begin(), one->members[1].data->end()),
            "MZ program bytes");

  // What is no archive is refused with the library's reason.
  const std::string junk(600, 'j');
  const Source none{-1, reinterpret_cast<const uint8_t*>(junk.data()), junk.size()};
  EXPECT_FALSE(ReadArchive(none, UnpackLimits{}, why));
  EXPECT_FALSE(why.empty());
}

TEST_F(ReaderChildTest, AChildThatDiesOrHangsLeavesTheContainerNotScanned) {
  const std::vector<uint8_t> tar = MakeTar();
  const struct Case {
    ReaderChildSettings::Fault fault;
    const char* damage;
  } cases[] = {
      {ReaderChildSettings::Fault::kCrash, "the archive reader crashed on it (signal 11)"},
      {ReaderChildSettings::Fault::kHang, "the archive reader took longer than 1 s on it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    ReaderChild().fault = c.fault;
    ReaderChild().deadlineSeconds = 1;
    std::string why;
    const std::optional<Contents> contents =
        ReadArchive(Source{-1, tar.data(), tar.size()}, UnpackLimits{}, why);
    ASSERT_TRUE(contents) << why;
    EXPECT_EQ(contents->format, "tar");
    EXPECT_TRUE(contents->members.empty());
    EXPECT_EQ(contents->damage, c.damage);
  }
}

}  // namespace
}  // namespace machine::archive
