// The drive decorator that tells the host what its drive met.
#include "machine/pc/drive_problems.h"

#include "machine/core/cp437.h"
#include "machine/dos/forwarding.h"
#include "machine/pc/host_path.h"

namespace machine {

namespace {

constexpr const char* kDamaged =
    "damaged: a cluster chain, folder or FAT entry that cannot be right";
constexpr const char* kUnreadable = "a sector of the image could not be read";
constexpr const char* kLeftUnchanged =
    "left unchanged: the disk was found damaged, so nothing more is written to it";
constexpr const char* kCutShort = "the disk is full: a write to the file was cut short";
constexpr const char* kWriteFailed = "a write to the file failed";

std::string CreateFailure(DosResult r) {
  std::string text = "the file could not be created: DOS error " + std::to_string(r);
  if (r == dos_error::kAccessDenied) {
    text += " (access denied: a full disk or folder, or a read-only file of that name)";
  } else if (r == dos_error::kPathNotFound) {
    text += " (path not found)";
  }
  return text;
}

std::string DosPath(const std::string& path) {
  return path.empty() || path[0] != '\\' ? "\\" + path : path;
}

// Where a problem is told: the host file, or the image and the DOS path in it.
struct Teller {
  GuestReports& reports;
  std::string image;  // empty for a host folder

  // The host file behind `path`, or the DOS path inside the image.
  std::string Where(Drive& drive, const std::string& path) const {
    if (!image.empty()) return DosPath(path);
    if (std::string host = drive.HostPathOf(path); !host.empty()) return host;
    // A file that is not there (one that could not be created): its folder's
    // host path and the name it would have had.
    const std::string dos = DosPath(path);
    const size_t cut = dos.rfind('\\');
    const std::string folder = drive.HostPathOf(cut == 0 ? "\\" : dos.substr(0, cut));
    if (folder.empty()) return {};
    return folder + (folder.back() == '/' ? "" : "/") + cp437::ToUtf8(dos.substr(cut + 1));
  }
  void TellAt(const std::string& where, const char* text) const {
    if (where.empty()) return;
    if (image.empty()) {
      reports.HostProblem(where, text);
    } else {
      reports.ImageProblem(image, where, text);
    }
  }
};

// A file open for writing: a write that takes fewer bytes than it was given
// (a full disk) or fails is told once; so is a read of an image's file that
// meets a sector that cannot be read (one past the end of a truncated image).
class TellingFile final : public ForwardingFile {
 public:
  TellingFile(std::unique_ptr<OpenFile> inner, std::shared_ptr<const Teller> teller,
              std::string where)
      : ForwardingFile(std::move(inner)), teller_(std::move(teller)), where_(std::move(where)) {}

  DosResult Read(uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    const DosResult r = inner().Read(buffer, count, actual);
    if (!told_ && r == dos_error::kReadFault && !teller_->image.empty()) {
      told_ = true;
      teller_->TellAt(where_, kUnreadable);
    }
    return r;
  }
  DosResult Write(const uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    const DosResult r = inner().Write(buffer, count, actual);
    if (told_) return r;
    if (r == dos_error::kNone && actual < count) {
      told_ = true;
      teller_->TellAt(where_, kCutShort);
    } else if (r != dos_error::kNone && r != dos_error::kWriteProtect) {
      told_ = true;
      teller_->TellAt(where_, kWriteFailed);
    }
    return r;
  }

 private:
  std::shared_ptr<const Teller> teller_;
  std::string where_;
  bool told_ = false;
};

class TellingDrive final : public ForwardingDrive {
 public:
  TellingDrive(std::unique_ptr<Drive> inner, std::shared_ptr<const Teller> teller)
      : ForwardingDrive(std::move(inner)), teller_(std::move(teller)) {}

  DosResult List(const std::string& directory, std::shared_ptr<const DirListing>& out) override {
    return Told(directory, inner().List(directory, out));
  }
  DosResult Lookup(const std::string& path, DirEntry& out) override {
    return Told(path, inner().Lookup(path, out));
  }
  DosResult Open(const std::string& path, uint8_t openMode,
                 std::unique_ptr<OpenFile>& out) override {
    const bool writing = open_mode::AccessOf(openMode) != open_mode::kRead;
    const DosResult r = Told(path, inner().Open(path, openMode, out), writing);
    if (r == dos_error::kNone && (writing || !teller_->image.empty())) Watch(path, out);
    return r;
  }
  DosResult Create(const std::string& path, uint8_t attributes,
                   std::unique_ptr<OpenFile>& out) override {
    const DosResult r = inner().Create(path, attributes, out);
    if (r == dos_error::kNone) {
      Watch(path, out);
    } else if (!TellDamage(path, r, true) && r != dos_error::kWriteProtect) {
      // The program goes on without the file (its report, say): the record says so.
      teller_->TellAt(teller_->Where(inner(), path), CreateFailure(r).c_str());
    }
    return r;
  }
  DosResult Remove(const std::string& path) override {
    return Told(path, inner().Remove(path), true);
  }
  DosResult Rename(const std::string& from, const std::string& to) override {
    return Told(from, inner().Rename(from, to), true);
  }
  DosResult SetAttributes(const std::string& path, uint8_t attributes) override {
    return Told(path, inner().SetAttributes(path, attributes), true);
  }
  DosResult MakeDirectory(const std::string& path) override {
    return Told(path, inner().MakeDirectory(path), true);
  }
  DosResult RemoveDirectory(const std::string& path) override {
    return Told(path, inner().RemoveDirectory(path), true);
  }

 private:
  void Watch(const std::string& path, std::unique_ptr<OpenFile>& file) {
    if (file) {
      file = std::make_unique<TellingFile>(std::move(file), teller_, teller_->Where(inner(), path));
    }
  }

  // Only an image's driver answers with these codes for damage; a host
  // folder tells its own refusals. `change`: the call would have written;
  // once damage has been met, the driver refuses every change with the same
  // code as the damage itself.
  DosResult Told(const std::string& path, DosResult r, bool change = false) {
    TellDamage(path, r, change);
    return r;
  }
  // True when `r` was damage met in an image, and told.
  bool TellDamage(const std::string& path, DosResult r, bool change) {
    if (r == dos_error::kNone || teller_->image.empty()) return false;
    const char* text = nullptr;
    if (r == dos_error::kGeneralFailure) {
      text = change && damageMet_ ? kLeftUnchanged : kDamaged;
      damageMet_ = true;
    } else if (r == dos_error::kReadFault) {
      text = kUnreadable;
    }
    if (text) teller_->TellAt(teller_->Where(inner(), path), text);
    return text != nullptr;
  }

  std::shared_ptr<const Teller> teller_;
  bool damageMet_ = false;
};

}  // namespace

std::unique_ptr<Drive> TellingDriveProblems(std::unique_ptr<Drive> drive, const std::string& image,
                                            GuestReports* reports) {
  if (!reports || !drive) return drive;
  auto teller = std::make_shared<const Teller>(
      Teller{*reports, image.empty() ? image : AbsoluteHostPath(image)});
  return std::make_unique<TellingDrive>(std::move(drive), std::move(teller));
}

}  // namespace machine
