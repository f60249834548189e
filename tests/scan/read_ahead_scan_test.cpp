// Whole scans with the host drive reading ahead and without: the same
// console and report, remove mode renaming exactly the infected files, and a
// tree of many more folders than a drive holds listings of.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "machine/dos/dos.h"
#include "machine/drives/host/host_drive.h"
#include "tests/support/scan_test_support.h"

namespace kestrum {
namespace {

using test::RunScan;
using test::SignatureFile;

// Folders of clean files with carriers among them; returns the carriers'
// paths.
std::vector<std::string> FillTree(const test::TempDir& root, int folders, int files) {
  std::vector<std::string> carriers;
  for (int d = 0; d < folders; ++d) {
    const std::string folder = "D" + std::to_string(d / 20) + "/S" + std::to_string(d) + "/";
    for (int f = 0; f < files; ++f) {
      const std::string path = folder + "F" + std::to_string(f) + ".COM";
      if ((d * files + f) % 7 == 3) {
        root.Write(path, SignatureFile(static_cast<uint16_t>(1000 + f), 2300));
        carriers.push_back(path);
      } else {
        root.Write(path, test::PlainFile(200 + static_cast<size_t>(f), 0xE9));
      }
    }
  }
  return carriers;
}

struct Outcome {
  std::string console;
  std::string report;
};

Outcome Scan(bool readAhead, const std::vector<std::string>& args, const std::string& keys,
             int folders, int files, std::vector<std::string>* carriers = nullptr,
             test::TestMachine* keep = nullptr, machine::HostDriveBounds bounds = {}) {
  test::TestMachine local;
  test::TestMachine& tm = keep ? *keep : local;
  tm.config.settings.readAhead = readAhead;
  tm.config.folderBounds = bounds;
  const std::vector<std::string> found = FillTree(tm.cDrive, folders, files);
  if (carriers) *carriers = found;
  const test::ScanRun run = RunScan(tm, args, keys);
  EXPECT_EQ(run.code, 0) << run.console;
  return Outcome{run.console, tm.cDrive.Read("HALDOR.RPT")};
}

// Each entry of a listing as one line: name, attributes, size, time, date.
std::string Describe(machine::Drive& drive, const std::string& folder) {
  std::shared_ptr<const machine::DirListing> listing;
  if (drive.List(folder, listing) != 0) return "<no listing>";
  std::string out;
  for (const auto& e : listing->entries) {
    out += e.name + " " + std::to_string(e.attr) + " " + std::to_string(e.size) + " " +
           std::to_string(e.time) + " " + std::to_string(e.date) + "\n";
  }
  return out;
}

// The report gets a line for each of the many carriers, in the root the scan
// lists too: what the drive holds of the root afterwards is what a fresh
// drive lists there.
TEST(ReadAheadScan, OutputAndReportAreTheSameWithAndWithout) {
  const Outcome off = Scan(false, {"C:\\"}, "n", 12, 30);
  test::TestMachine tm;
  const Outcome on = Scan(true, {"C:\\"}, "n", 12, 30, nullptr, &tm);
  EXPECT_NE(off.console.find("virus or inoculations found."), std::string::npos) << off.console;
  EXPECT_EQ(on.console, off.console);
  EXPECT_EQ(on.report, off.report);
  EXPECT_FALSE(on.report.empty());
  machine::Drive* held = tm.m().dos().DriveAt('C');
  ASSERT_NE(held, nullptr);
  const auto fresh = machine::MakeHostDrive(tm.cDrive.str(), {});
  EXPECT_EQ(Describe(*held, "\\"), Describe(*fresh, "\\"));
  EXPECT_NE(Describe(*fresh, "\\").find("HALDOR.RPT"), std::string::npos);
}

TEST(ReadAheadScan, RemoveAllRenamesExactlyTheInfectedFiles) {
  test::TestMachine tm;
  std::vector<std::string> carriers;
  Scan(true, {"C:\\", "/R"}, "a Enter n", 8, 25, &carriers, &tm);
  ASSERT_FALSE(carriers.empty());
  for (int d = 0; d < 8; ++d) {
    for (int f = 0; f < 25; ++f) {
      const std::string stem = "D0/S" + std::to_string(d) + "/F" + std::to_string(f);
      const bool infected = (d * 25 + f) % 7 == 3;
      SCOPED_TRACE(stem);
      EXPECT_EQ(tm.cDrive.Exists(stem + ".KRX"), infected);
      EXPECT_EQ(tm.cDrive.Exists(stem + ".COM"), !infected);
      if (infected) {
        EXPECT_EQ(tm.cDrive.Read(stem + ".KRX"),
                  SignatureFile(static_cast<uint16_t>(1000 + f), 2300));
      } else {
        EXPECT_EQ(tm.cDrive.Read(stem + ".COM"),
                  test::PlainFile(200 + static_cast<size_t>(f), 0xE9));
      }
    }
  }
}

// Far more folders than the drive holds listings of, and than the workers
// keep listed ahead: every carrier is still found, once. The drive's bounds
// are made small, so a small tree crosses them many times over.
TEST(ReadAheadScan, TreeBeyondTheBoundsScansCorrectly) {
  const machine::HostDriveBounds bounds{16, 128};
  const int folders = static_cast<int>(bounds.heldListings) * 2 + 40;
  const int files = 30;
  ASSERT_LT(bounds.listedAheadEntries, static_cast<size_t>(folders * files) / 8);
  std::vector<std::string> carriers;
  const Outcome on = Scan(true, {"C:\\"}, "n", folders, files, &carriers, nullptr, bounds);
  EXPECT_NE(on.console.find(std::to_string(carriers.size()) + " virus or inoculations found."),
            std::string::npos)
      << on.console.substr(on.console.size() > 400 ? on.console.size() - 400 : 0);
  const Outcome off = Scan(false, {"C:\\"}, "n", folders, files, nullptr, nullptr, bounds);
  EXPECT_EQ(on.report, off.report);
}

}  // namespace
}  // namespace kestrum
