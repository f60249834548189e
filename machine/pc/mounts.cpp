// The mounts of the drive list: host folders and images as DOS drives, the
// host's current directory as C: when nothing else claims it, and the
// program's own drive with the program file on it.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "machine/drives/drive_policy.h"
#include "machine/drives/host/host_drive.h"
#include "machine/pc/disk_system.h"
#include "machine/pc/drive_problems.h"
#include "machine/pc/integration_service.h"
#include "machine/pc/layer_path.h"
#include "machine/pc/machine.h"
#include "machine/pc/shipped_program.h"

namespace machine {

namespace {

// A disk image or container: a host file, or a `//` string into one.
bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) return true;
  const std::optional<LayerPath> layered = SplitLayerPath(path);
  return layered && !layered->layers.empty();
}

std::string DefaultProgramDir(const ConfigNames& names) {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return std::string(xdg) + "/kestrum";
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::string(home) + "/.local/share/kestrum";
  }
  throw HostError(host_status::kUsage,
                  "no program drive: set " + names.programDrive + ", XDG_DATA_HOME or HOME");
}

// DOS sees a host file of any letter case as KESTRUM.EXE (kestrum.exe, as a
// copy from a diskette often arrives): that is the user's program file, and no
// shipped copy may be put beside it as its twin. The exact name, which every
// run after the first finds, needs no listing of the folder.
bool HoldsProgramFile(const std::string& dir) {
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::path(dir) / "KESTRUM.EXE", ec)) return true;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (name == "KESTRUM.EXE") return true;
  }
  return false;
}

// While the program measures or restores its file, the file carries the bare
// name KESTRUM; a run cut off then leaves it so. The next start gives it its
// name back, rather than putting a shipped copy beside it. Returns why it
// could not, or "" (also when there was nothing to do).
std::string RecoverBareProgramFile(const std::string& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string upper = name;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper != "KESTRUM" || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const std::string back = name + (name == "kestrum" ? ".exe" : ".EXE");
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    const int renamed = ::renameat2(fd, name.c_str(), fd, back.c_str(), RENAME_NOREPLACE);
    const int error = errno;
    ::close(fd);
    return renamed == 0 ? std::string() : std::strerror(error);
  }
  return {};
}

// Writes the shipped program file into an unnamed file of the folder and
// gives it its name once it is whole on disk, never over a file that has the
// name by then. A failed write (a full disk) is an I/O error, and the
// unnamed file goes with it. Where the file system has no unnamed files, a
// temporary name that no file has stands in for it. Like the recovery above,
// these are the machine's own writes: they pass no write gate, which counts
// the program's writes only.
void PlaceProgramFile(const std::string& dir, const std::filesystem::path& exe,
                      const std::vector<uint8_t>& bytes) {
  const auto fail = [&](int error) {
    throw HostError(host_status::kIoError,
                    "cannot write the program file into " + dir + ": " + std::strerror(error));
  };
  std::string named;  // the temporary name, when one was needed
  int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    for (int n = 0; n < 64 && fd < 0; ++n) {
      named =
          (std::filesystem::path(dir) / (".KESTRUM.EXE.new" + (n ? "." + std::to_string(n) : "")))
              .string();
      fd = ::open(named.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 && errno != EEXIST) break;
    }
  }
  if (fd < 0) fail(errno);
  int error = 0;
  for (size_t done = 0; done < bytes.size() && error == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (error == 0) {
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const int linked =
        named.empty() ? ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, exe.c_str(), AT_SYMLINK_FOLLOW)
                      : ::link(named.c_str(), exe.c_str());
    // A program file that turned up meanwhile is the user's: it stays.
    if (linked != 0 && errno != EEXIST) error = errno;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (!named.empty()) ::unlink(named.c_str());
  if (error != 0) fail(error);
}

}  // namespace

void Machine::MountDrive(char letter, std::unique_ptr<Drive> drive, const std::string& image) {
  dos_->Mount(letter,
              TellingDriveProblems(
                  ApplyDrivePolicy(std::move(drive), config_.settings.DrivePolicyFor(letter)),
                  image, config_.reports));
}

void Machine::MountFolder(char letter, const std::string& path, HostDriveOptions options) {
  options = TellingProblems(std::move(options), config_.reports);
  options.readAhead = config_.settings.readAhead;
  options.bounds = config_.folderBounds;
  MountDrive(letter, MakeHostDrive(path, options));
}

void Machine::MountDriveList() {
  bool haveC = false;
  for (const DriveSpec& spec : config_.drives) {
    if (spec.paths.empty()) continue;
    const char letter = static_cast<char>(spec.letter & 0xDF);
    haveC = haveC || letter == 'C';
    if (IsRegularFile(spec.paths.front())) {
      disks_->MountImage(spec, spec.paths.front());
    } else {
      MountFolder(letter, spec.paths.front(), {spec.readOnly, spec.remote, spec.subst});
    }
    if (spec.paths.size() > 1) disks_->QueueDiskettes(spec);
  }
  disks_->AttachHardDisks(config_);
  // The host's current directory is C: only when nothing else claims the
  // letter: neither the drive list, nor a hard disk (which C: stands for,
  // even when its partitions went to other letters), nor the program drive.
  if (!haveC && config_.hdds.empty() && !dos_->DriveAt('C') &&
      (config_.programDrive & 0xDF) != 'C') {
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    if (ec) throw HostError(host_status::kNoInput, "cannot read the current directory for C:");
    MountFolder('C', cwd, {});
  }
}

void Machine::SetUpProgramDrive() {
  char letter = static_cast<char>(config_.programDrive & 0xDF);
  if (letter == 0) {
    letter = 'C';
    for (char l = 'Z'; l >= 'A'; --l) {
      if (dos_->DriveAt(l)) {
        letter = static_cast<char>(l + 1);
        break;
      }
    }
    if (letter > 'Z')
      throw HostError(host_status::kUsage, "no free drive letter for the program drive");
  } else if (dos_->DriveAt(letter)) {
    // A partition of a hard disk got this letter; mounting over it would hide the
    // user's drive and scan the program's folder in its place.
    throw HostError(host_status::kUsage, config_.names.programDrive + " takes " + letter +
                                             ": which a partition of " + config_.names.hdds +
                                             " holds");
  }
  std::string dir =
      config_.programDir.empty() ? DefaultProgramDir(config_.names) : config_.programDir;
  std::error_code ec;
  if (config_.programDir.empty()) std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec)) {
    throw HostError(host_status::kNoInput, "program drive directory does not exist: " + dir);
  }
  // The program file is placed before the drive is built, so that its listing
  // shows it; it is written whole or not at all.
  const std::filesystem::path exe = std::filesystem::path(dir) / "KESTRUM.EXE";
  const std::vector<uint8_t>& shipped = ShippedProgramFile();
  if (!HoldsProgramFile(dir)) RecoverBareProgramFile(dir);
  if (!HoldsProgramFile(dir) && !shipped.empty()) PlaceProgramFile(dir, exe, shipped);
  MountDrive(letter, MakeHostDrive(dir, {}));
  programDir_ = dir;
  programPath_ = std::string(1, letter) + ":\\KESTRUM.EXE";

  const std::string root = std::string(1, letter) + ":\\";
  dos_->SetEnv("PATH", root);
  dos_->SetEnv("COMSPEC", root + "COMMAND.COM");
  for (const auto& [name, value] : config_.env) dos_->SetEnv(name, value);
}

void Machine::PutBackProgramFile() {
  // The program renames its file back after measuring it; when that rename
  // failed (a full disk, a failing write) the file is still under its bare
  // name, and the next start would only find it then.
  if (programDir_.empty() || HoldsProgramFile(programDir_)) return;
  const std::string error = RecoverBareProgramFile(programDir_);
  if (!error.empty() || !HoldsProgramFile(programDir_)) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(programDir_, ec), end; !ec && it != end;
         it.increment(ec)) {
      std::string upper = it->path().filename().string();
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (upper != "KESTRUM") continue;
      programFileError_ = "the program file is left as " + it->path().string() +
                          " (rename it to KESTRUM.EXE)" + (error.empty() ? "" : ": " + error);
    }
  }
}

}  // namespace machine
