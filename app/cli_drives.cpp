#include "app/cli_drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "machine/core/host_error.h"
#include "machine/pc/layer_path.h"

namespace kestrum::app::cli_drives {

using machine::HostError;
namespace host_status = machine::host_status;

// Callers rely on this not returning: SplitLetter, for one, goes straight on to use the value it
// has just tested.
void Usage(const std::string& message) {
  throw HostError(host_status::kUsage, message);
}

namespace {

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A pipe, character device or socket cannot hold a disk: its bytes can be
// read only once and it has no size. Such a path is refused, naming what it is.
void RefuseStream(const std::string& what, const std::string& path) {
  // The error code form keeps status from throwing. A path it cannot examine matches none of the
  // three kinds and passes, which is why the callers test for existence first.
  std::error_code ec;
  const std::filesystem::file_type type = std::filesystem::status(path, ec).type();
  const char* kind = type == std::filesystem::file_type::fifo        ? "a pipe"
                     : type == std::filesystem::file_type::character ? "a character device"
                     : type == std::filesystem::file_type::socket    ? "a socket"
                                                                     : nullptr;
  if (!kind) return;
  throw HostError(host_status::kDataError, what + path + " is " + kind +
                                               ", not a disk image file or a directory; save "
                                               "the image to a file and give that");
}

// An error while looking, such as a parent folder that may not be searched, counts as not
// existing.
bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// X=REST: the drive letter and what follows the equals sign.
char SplitLetter(const std::string& option, const std::string& value, std::string& rest) {
  // The length test must come first, since the others read value[0] and value[1]. "c=/dos" gives
  // 'C' with rest "/dos"; "C=" passes here and is refused below for its empty rest.
  if (value.size() < 2 || value[1] != '=' || !IsLetter(value[0])) {
    Usage("--" + option + " wants a drive letter A to Z, '=' and a path: '" + value + "'");
  }
  rest = value.substr(2);
  if (rest.empty()) Usage("--" + option + " " + value + ": the path is missing");
  return Upper(value[0]);
}

bool ApplyFlag(machine::DriveSpec& spec, const std::string& flag) {
  if (flag == "ro") {
    spec.readOnly = true;
  } else if (flag == "remote") {
    spec.remote = true;
  } else if (flag == "subst") {
    spec.subst = true;
  } else if (flag == "noimages") {
    spec.noImages = true;
  } else if (flag.rfind("member=", 0) == 0) {
    // member=FD:FORMAT, given by kestrum batch: the path's member is already
    // unpacked into that inherited descriptor.
    const size_t colon = flag.find(':');
    if (colon == std::string::npos || colon == 7 || colon + 1 == flag.size()) return false;
    int fd = 0;
    for (size_t i = 7; i < colon; ++i) {
      if (flag[i] < '0' || flag[i] > '9' || fd > 100000) return false;
      fd = fd * 10 + (flag[i] - '0');
    }
    spec.memberFd = fd;
    spec.memberFormat = flag.substr(colon + 1);
  } else {
    return false;
  }
  return true;
}

// Applies the flags of the comma-separated list `list`; false, with the
// first flag that is not one, when any is not.
bool ApplyFlags(machine::DriveSpec& spec, const std::string& list, std::string* bad = nullptr) {
  for (size_t at = 0;;) {
    const size_t next = list.find(',', at);
    const std::string flag = list.substr(at, next == std::string::npos ? next : next - at);
    if (!ApplyFlag(spec, flag)) {
      if (bad) *bad = flag.empty() ? "," : flag;
      return false;
    }
    if (next == std::string::npos) return true;
    at = next + 1;
  }
}

// PATH[,FLAG]...: a host path may hold commas itself (`Game, The (1991).img`),
// so a comma starts the flags only where all that follows it is a list of
// known flags. Of several such commas, the first whose path exists wins;
// when none does, the whole text when it exists, else the first.
std::string SplitFlags(const std::string& value, const std::string& rest,
                       machine::DriveSpec& spec) {
  std::vector<size_t> candidates;
  for (size_t comma = rest.find(','); comma != std::string::npos;
       comma = rest.find(',', comma + 1)) {
    machine::DriveSpec probe;
    if (ApplyFlags(probe, rest.substr(comma + 1))) candidates.push_back(comma);
  }
  for (size_t comma : candidates) {
    if (PathExists(rest.substr(0, comma))) {
      ApplyFlags(spec, rest.substr(comma + 1));
      return rest.substr(0, comma);
    }
  }
  if (PathExists(rest)) return rest;
  if (!candidates.empty()) {
    ApplyFlags(spec, rest.substr(candidates.front() + 1));
    return rest.substr(0, candidates.front());
  }
  // No list of known flags: an unknown flag after a path that exists is
  // named as such.
  for (size_t comma = rest.rfind(','); comma != std::string::npos && comma > 0;
       comma = rest.rfind(',', comma - 1)) {
    if (!PathExists(rest.substr(0, comma))) continue;
    std::string bad;
    machine::DriveSpec probe;
    ApplyFlags(probe, rest.substr(comma + 1), &bad);
    Usage("--drive " + value + ": unknown flag '" + bad + "' (flags: ro, remote, subst, noimages)");
  }
  return rest;
}

}  // namespace

void AddDrive(CommandLine& result, const std::string& value) {
  std::string rest;
  const char letter = SplitLetter("drive", value, rest);
  machine::DriveSpec parsed;
  parsed.letter = letter;
  const std::string path = SplitFlags(value, rest, parsed);
  if (path.empty()) Usage("--drive " + value + ": the path is missing");
  // A `//` string names a member inside a host file that exists.
  if (!PathExists(path) && !machine::SplitLayerPath(path)) {
    throw HostError(host_status::kNoInput,
                    std::string("drive ") + letter + ": path does not exist: " + path);
  }
  RefuseStream(std::string("drive ") + letter + ": ", path);
  if (letter == 'C') result.driveCGiven = true;
  for (machine::DriveSpec& spec : result.config.drives) {
    if (spec.letter != letter) continue;
    if (letter != 'A' && letter != 'B') {
      Usage(std::string("--drive names ") + letter +
            ": twice (only A: and B: take a queue of diskettes)");
    }
    // A further diskette for the same drive; the drive's flags are the union.
    spec.paths.push_back(path);
    spec.readOnly = spec.readOnly || parsed.readOnly;
    spec.remote = spec.remote || parsed.remote;
    spec.subst = spec.subst || parsed.subst;
    spec.noImages = spec.noImages || parsed.noImages;
    if (parsed.memberFd >= 0) {
      Usage(std::string("--drive ") + letter + ": member= names only the first diskette");
    }
    return;
  }
  parsed.paths.push_back(path);
  result.config.drives.push_back(parsed);
}

void AddHdd(CommandLine& result, const std::string& value) {
  if (value.size() < 3 || value[1] != '=' || (value[0] != '0' && value[0] != '1')) {
    Usage("--hdd wants 0 or 1, '=' and an image file: '" + value + "'");
  }
  const int index = value[0] - '0';
  std::string image = value.substr(2);
  bool readOnly = false;
  // IMAGE,ro is a write-protected disk, unless the whole text names a file.
  static const std::string kReadOnly = ",ro";
  if (image.size() > kReadOnly.size() &&
      image.compare(image.size() - kReadOnly.size(), kReadOnly.size(), kReadOnly) == 0 &&
      !PathExists(image)) {
    image.resize(image.size() - kReadOnly.size());
    readOnly = true;
  }
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(image, ec);
  // A `//` string names a disk image inside a host file that exists.
  const std::optional<machine::LayerPath> layered = machine::SplitLayerPath(image);
  const bool inside = layered && !layered->layers.empty();
  if (!std::filesystem::exists(status) && !inside) {
    throw HostError(host_status::kNoInput, "hard disk image does not exist: " + image);
  }
  RefuseStream("hard disk image ", image);
  if (!inside && !std::filesystem::is_regular_file(status)) {
    throw HostError(host_status::kDataError, "hard disk image is not a file: " + image);
  }
  for (const machine::HddSpec& hdd : result.config.hdds) {
    if (hdd.index == index) Usage("--hdd names disk " + value.substr(0, 1) + " twice");
  }
  result.config.hdds.push_back(machine::HddSpec{index, image, readOnly});
}

// A later call replaces the letter and directory of an earlier one. Both fields are written after
// the checks, so a refused value leaves the configuration as it was.
void SetProgramDrive(CommandLine& result, const std::string& value) {
  std::string dir;
  const char letter = SplitLetter("program-drive", value, dir);
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(dir, ec);
  if (!std::filesystem::exists(status)) {
    throw HostError(host_status::kNoInput, "program drive directory does not exist: " + dir);
  }
  if (!std::filesystem::is_directory(status)) {
    Usage("--program-drive " + value + ": " + dir + " is not a directory");
  }
  result.config.programDrive = letter;
  result.config.programDir = dir;
}

namespace {

// An image file as the command line named it.
struct NamedImage {
  std::string option;  // how the command line named it: "--drive E=h.img"
  char letter;         // the drive, or 0 for a whole disk
  std::string path;
  bool readOnly;
};

// Every --hdd image, then every path of every --drive, in that order.
std::vector<NamedImage> NamedImages(const machine::MachineConfig& config) {
  // Drive folders are listed along with image files; telling them apart is left to the callers.
  std::vector<NamedImage> images;
  for (const machine::HddSpec& hdd : config.hdds) {
    images.push_back(
        {"--hdd " + std::to_string(hdd.index) + "=" + hdd.image, 0, hdd.image, hdd.readOnly});
  }
  for (const machine::DriveSpec& spec : config.drives) {
    for (const std::string& path : spec.paths) {
      images.push_back(
          {std::string("--drive ") + spec.letter + "=" + path, spec.letter, path, spec.readOnly});
    }
  }
  return images;
}

}  // namespace

void RefuseSharedImages(const CommandLine& result) {
  struct Use {
    // Points into the images vector below, which must not change while uses is alive.
    const NamedImage* image;
    dev_t device;
    ino_t inode;
    bool readOnly;
  };
  const std::vector<NamedImage> images = NamedImages(result.config);
  std::vector<Use> uses;
  for (const NamedImage& image : images) {
    struct stat st {};
    // Folders may be shared.
    if (::stat(image.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A file this process may not write counts as read-only even without the ro flag.
    const bool readOnly = image.readOnly || ::access(image.path.c_str(), W_OK) != 0;
    for (const Use& use : uses) {
      if (use.device != st.st_dev || use.inode != st.st_ino) continue;
      // The test for 0 keeps two whole disks from passing as a diskette queue, since both have
      // letter 0. "--hdd 0=h.img" with "--hdd 1=h.img" therefore goes on to the read-only test and
      // is refused if either is writable.
      if (image.letter != 0 && use.image->letter == image.letter) continue;  // a diskette queue
      if (readOnly && use.readOnly) continue;
      Usage(use.image->option + " and " + image.option +
            " name the same image; only read-only drives may share one");
    }
    uses.push_back(Use{&image, st.st_dev, st.st_ino, readOnly});
  }
}

void RefuseOutputsOverImages(const CommandLine& result) {
  const machine::MachineConfig& config = result.config;
  struct Named {
    std::string option, path;
  };
  const Named outputs[] = {
      {"--findings", result.findings == "-" ? std::string() : result.findings},
      {"--screen", config.screenFile},
      {"--screen-attrs", config.screenAttrsFile},
      {"--screen-log", config.screenLogFile},
      {"--screenshot", config.screenshotFile},
      {"--record", config.recordFile},
  };
  // The images' files, each looked at once, when the first output that exists is met.
  std::vector<std::pair<const NamedImage*, struct stat>> files;
  // Lives outside the loop because files keeps pointers to its elements. It is filled once, before
  // the first pointer is taken, and must not grow after that.
  std::vector<NamedImage> images;
  bool looked = false;
  for (const Named& output : outputs) {
    struct stat out {};
    // An output that does not exist yet cannot share an inode with an image, and devices such as
    // /dev/null are passed over. Findings sent to "-" arrive here as an empty path.
    if (output.path.empty() || ::stat(output.path.c_str(), &out) != 0 || !S_ISREG(out.st_mode)) {
      continue;
    }
    if (!looked) {
      looked = true;
      images = NamedImages(config);
      for (const NamedImage& image : images) {
        struct stat in {};
        if (::stat(image.path.c_str(), &in) == 0) files.emplace_back(&image, in);
      }
    }
    for (const auto& [image, in] : files) {
      if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        Usage(output.option + " " + output.path + " is the disk image of " + image->option +
              "; the run would write over it");
      }
    }
  }
}

std::string StartDir(const std::string& value) {
  std::string start = value;
  std::replace(start.begin(), start.end(), '/', '\\');
  // "c:/games" becomes "C:\games" and "c:" becomes "C:\". "C:games" is refused, because whatever
  // follows the colon has to begin with a backslash.
  if (start.size() < 2 || !IsLetter(start[0]) || start[1] != ':' ||
      (start.size() > 2 && start[2] != '\\')) {
    Usage("--start wants a DOS path such as C:\\DIR: '" + value + "'");
  }
  start[0] = Upper(start[0]);
  if (start.size() == 2) start += '\\';
  return start;
}

}  // namespace kestrum::app::cli_drives
