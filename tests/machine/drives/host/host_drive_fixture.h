#pragma once
// A host directory drive on a fresh temporary folder, with small helpers that
// drive the Drive interface directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "machine/drives/host/host_drive.h"
#include "tests/support/test_machine.h"

namespace kestrum::test {

class HostDriveTest : public ::testing::Test {
 protected:
  std::unique_ptr<machine::Drive> NewDrive(machine::HostDriveOptions options = {}) {
    return machine::MakeHostDrive(dir.str(), options);
  }
  machine::Drive& drive() {
    if (!drive_) drive_ = NewDrive();
    return *drive_;
  }

  // The names of a listing, in search order; empty when it fails.
  std::vector<std::string> Names(machine::Drive& d, const std::string& folder) {
    std::shared_ptr<const machine::DirListing> listing;
    std::vector<std::string> names;
    if (d.List(folder, listing) != 0) return names;
    for (const auto& e : listing->entries) names.push_back(e.name);
    return names;
  }
  std::vector<std::string> Names(const std::string& folder) { return Names(drive(), folder); }

  // The whole content of a DOS file, or "<error N>".
  std::string ReadDos(const std::string& path) {
    std::unique_ptr<machine::OpenFile> file;
    if (auto r = drive().Open(path, machine::open_mode::kRead, file)) {
      return "<error " + std::to_string(r) + ">";
    }
    std::string out(file->Size(), '\0');
    uint32_t got = 0;
    file->Read(reinterpret_cast<uint8_t*>(out.data()), static_cast<uint32_t>(out.size()), got);
    out.resize(got);
    file->Close();
    return out;
  }

  machine::DosResult CreateDos(const std::string& path, const std::string& bytes,
                               uint8_t attributes = 0) {
    std::unique_ptr<machine::OpenFile> file;
    if (auto r = drive().Create(path, attributes, file)) return r;
    uint32_t put = 0;
    auto r = file->Write(reinterpret_cast<const uint8_t*>(bytes.data()),
                         static_cast<uint32_t>(bytes.size()), put);
    const auto closed = file->Close();
    return r ? r : closed;
  }

  // The names in the host folder itself, sorted.
  std::vector<std::string> HostNames() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  machine::DirEntry LookupOk(const std::string& path) {
    machine::DirEntry e;
    EXPECT_EQ(drive().Lookup(path, e), 0) << path;
    return e;
  }

  TempDir dir;
  TempDir outside;

 private:
  std::unique_ptr<machine::Drive> drive_;
};

}  // namespace kestrum::test
