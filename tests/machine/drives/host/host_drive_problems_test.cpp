// What a host drive tells about the host refusing it: a listed file that has
// gone by the time it is opened is named with the host's words, and so is its
// host path; a drive without a listener just fails as DOS does.
#include <chrono>
#include <filesystem>
#include <utility>
#include <vector>

#include "tests/machine/drives/host/host_drive_fixture.h"

namespace kestrum::test {
namespace {

TEST_F(HostDriveTest, AFileThatVanishedAfterTheListingIsTold) {
  dir.Write("GAMES/GONE.COM", "x");
  dir.Write("GAMES/KEPT.COM", "y");
  std::vector<std::pair<std::string, std::string>> told;
  machine::HostDriveOptions options;
  options.problems = [&told](const std::string& path, const std::string& error) {
    told.emplace_back(path, error);
  };
  // The folder last changed well before it is listed, so that its listing
  // is trusted as it stands: the file is told of once, however many ways
  // the open then tries.
  const auto folderTime =
      std::filesystem::last_write_time(dir.path() / "GAMES") - std::chrono::hours(1);
  std::filesystem::last_write_time(dir.path() / "GAMES", folderTime);
  auto drive = NewDrive(options);
  ASSERT_EQ(Names(*drive, "\\GAMES").size(), 4u);  // ".", "..", and the two files
  // Gone in the moment between the listing and the open: the folder still
  // looks as it did when it was listed.
  std::filesystem::remove(dir.path() / "GAMES/GONE.COM");
  std::filesystem::last_write_time(dir.path() / "GAMES", folderTime);

  std::unique_ptr<machine::OpenFile> file;
  EXPECT_NE(drive->Open("\\GAMES\\GONE.COM", machine::open_mode::kRead, file), 0);
  EXPECT_EQ(drive->Open("\\GAMES\\KEPT.COM", machine::open_mode::kRead, file), 0);
  file->Close();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].first, (std::filesystem::canonical(dir.path()) / "GAMES/GONE.COM").string());
  EXPECT_EQ(told[0].second, "No such file or directory");
  // Where the drive maps names to host files, the one that is left is found.
  EXPECT_EQ(drive->HostPathOf("\\GAMES\\KEPT.COM"),
            (std::filesystem::canonical(dir.path()) / "GAMES/KEPT.COM").string());
  EXPECT_EQ(drive->HostPathOf("\\GAMES\\NOSUCH.COM"), "");
}

}  // namespace
}  // namespace kestrum::test
