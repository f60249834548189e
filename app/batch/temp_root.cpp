#include "app/batch/temp_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace kestrum::batch {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "kestrum-batch.";
constexpr const char* kMark = "owner";

// The start time of process `pid` in clock ticks since boot (field 22 of its
// stat line), or empty when there is no such process.
std::string StartTimeOf(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return {};
  // The name in parentheses may hold blanks: the fields are counted after it.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(line.substr(close + 1));
  std::string field;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
    if (i == 22) return field;
  }
  return {};
}

std::string Base() {
  const char* base = std::getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}

}  // namespace

bool RemoveIfStale(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    return false;
  }
  std::ifstream mark(fs::path(folder) / kMark);
  std::string tag, start;
  long pid = 0;
  if (!(mark >> tag >> pid >> start) || tag != "kestrum-batch" || pid <= 0) return false;
  if (StartTimeOf(pid) == start) return false;  // its batch still runs
  std::error_code ec;
  fs::remove_all(folder, ec);  // symbolic links inside are removed, never followed
  return !ec;
}

std::string MakeTempRoot() {
  const std::string base = Base();
  std::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind(kPrefix, 0) == 0) RemoveIfStale(it->path().string());
  }
  std::string pattern = base + "/" + kPrefix + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder in " + base + ": " +
                             std::strerror(errno));
  }
  const long self = static_cast<long>(::getpid());
  std::ofstream mark(fs::path(pattern) / kMark);
  mark << "kestrum-batch " << self << " " << StartTimeOf(self) << "\n";
  mark.close();
  if (!mark) {
    fs::remove_all(pattern, ec);
    throw std::runtime_error("cannot write into the temporary folder " + pattern);
  }
  return pattern;
}

}  // namespace kestrum::batch
