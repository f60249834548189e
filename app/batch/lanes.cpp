/*
 * Makes, checks and reuses the folders that runs work in. Take hands out a free lane or makes a
 * new one; Give must follow once the run has ended, and either frees the lane or deletes it, as
 * AsARunFindsIt decides. There is no lock, so calls must not overlap.
 */
#include "app/batch/lanes.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace kestrum::batch {

namespace fs = std::filesystem;

namespace {

// The names in `dir`, when every entry is of the kind asked for.
bool Names(const fs::path& dir, std::set<std::string>& names, bool filesOnly) {
  std::error_code ec;
  // A folder that cannot be opened sets `ec` too, so it fails the check instead of passing as
  // empty.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::file_status status = it->symlink_status(ec);
    if (ec) return false;
    if (filesOnly ? !fs::is_regular_file(status) : !fs::is_directory(status)) return false;
    names.insert(it->path().filename().string());
  }
  return !ec;
}

bool Within(const std::set<std::string>& names, const std::set<std::string>& allowed) {
  for (const std::string& n : names) {
    if (!allowed.count(n)) return false;
  }
  return true;
}

}  // namespace

std::string Lanes::Take(std::string& error) {
  if (!free_.empty()) {
    const std::string lane = free_.back();
    free_.pop_back();
    return lane;
  }
  // The number only grows, so a lane whose removal failed is not met again under its old name.
  const fs::path lane = fs::path(root_) / ("lane-" + std::to_string(++made_));
  std::error_code ec;
  fs::create_directories(lane / "work", ec);
  if (!ec) fs::create_directories(lane / "data", ec);
  if (ec) {
    // The message is built before remove_all overwrites `ec`.
    error = "cannot make the run's folder " + lane.string() + ": " + ec.message();
    fs::remove_all(lane, ec);
    return "";
  }
  return lane.string();
}

void Lanes::Give(const std::string& lane) {
  if (AsARunFindsIt(lane)) {
    free_.push_back(lane);
    return;
  }
  // The stamp goes with the folder it describes.
  programFile_.erase(lane);
  std::error_code ec;
  fs::remove_all(lane, ec);
}

bool Lanes::AsARunFindsIt(const std::string& lane) {
  const fs::path root(lane);
  std::set<std::string> top, work, data, program;
  // Checked from the top down; an extra entry, a link or an unreadable folder at any level gives
  // the lane up.
  if (!Names(root, top, false) || top != std::set<std::string>{"data", "work"}) return false;
  if (!Names(root / "work", work, true) || !work.empty()) return false;
  if (!Names(root / "data", data, false) || !Within(data, {"kestrum"})) return false;
  if (data.empty()) return true;
  const fs::path drive = root / "data" / "kestrum";
  if (!Names(drive, program, true) || !Within(program, {"KESTRUM.EXE", "QZ.INI"})) return false;
  // Without the program file the drive must be empty: QZ.INI alone does not pass.
  if (!program.count("KESTRUM.EXE")) return program.empty();
  std::error_code ec;
  Stamp now;
  now.size = fs::file_size(drive / "KESTRUM.EXE", ec);
  if (ec) return false;
  now.modified = fs::last_write_time(drive / "KESTRUM.EXE", ec).time_since_epoch().count();
  if (ec) return false;
  const auto known = programFile_.find(lane);
  // The lane's first check that finds a program file records its size and time; later runs must
  // leave both the same.
  if (known == programFile_.end()) {
    programFile_[lane] = now;
    return true;
  }
  return known->second == now;
}

}  // namespace kestrum::batch
