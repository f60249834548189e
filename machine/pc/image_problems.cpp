// The image drive decorator that tells the host what damage it met.
#include "machine/pc/image_problems.h"

#include <filesystem>
#include <system_error>

namespace machine {

namespace {

// What the FAT driver's error codes mean for the user; empty for the errors
// that are no damage (a missing file, a write-protected disk).
const char* DamageText(DosResult r) {
  // DamageText returns null for codes that are no damage, and Told then passes the result on
  // without a report.
  if (r == dos_error::kGeneralFailure) {
    return "damaged: a cluster chain, folder or FAT entry that cannot be right";
  }
  if (r == dos_error::kReadFault) return "a sector of the image could not be read";
  return nullptr;
}

std::string Absolute(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// Runs each path operation on the inner drive first, then lets Told look at the result. The code
// returned is the inner drive's own, so DOS behaves as it would without the wrapper. Space and
// property queries pass straight through.
class ImageProblemDrive final : public Drive {
 public:
  // The image path is made absolute once, here, so later reports name the same file even if the
  // current directory changes.
  ImageProblemDrive(std::unique_ptr<Drive> inner, std::string image, GuestReports& reports)
      : inner_(std::move(inner)), image_(Absolute(image)), reports_(reports) {}

  DosResult List(const std::string& directory, std::shared_ptr<const DirListing>& out) override {
    return Told(directory, inner_->List(directory, out));
  }
  DosResult Lookup(const std::string& path, DirEntry& out) override {
    return Told(path, inner_->Lookup(path, out));
  }
  DosResult Open(const std::string& path, uint8_t openMode,
                 std::unique_ptr<OpenFile>& out) override {
    // An open for writing or for both reading and writing counts as a change; a read-only open
    // does not.
    return Told(path, inner_->Open(path, openMode, out),
                open_mode::AccessOf(openMode) != open_mode::kRead);
  }
  DosResult Create(const std::string& path, uint8_t attributes,
                   std::unique_ptr<OpenFile>& out) override {
    return Told(path, inner_->Create(path, attributes, out), true);
  }
  DosResult Remove(const std::string& path) override {
    return Told(path, inner_->Remove(path), true);
  }
  DosResult Rename(const std::string& from, const std::string& to) override {
    // A failed rename is reported under the old name.
    return Told(from, inner_->Rename(from, to), true);
  }
  DosResult SetAttributes(const std::string& path, uint8_t attributes) override {
    return Told(path, inner_->SetAttributes(path, attributes), true);
  }
  DosResult MakeDirectory(const std::string& path) override {
    return Told(path, inner_->MakeDirectory(path), true);
  }
  DosResult RemoveDirectory(const std::string& path) override {
    return Told(path, inner_->RemoveDirectory(path), true);
  }
  DosResult FreeSpace(DiskSpace& out) override { return inner_->FreeSpace(out); }
  bool IsRemote() const override { return inner_->IsRemote(); }
  bool IsSubst() const override { return inner_->IsSubst(); }
  bool IsWriteProtected() const override { return inner_->IsWriteProtected(); }
  SectorDevice* Sectors() override { return inner_->Sectors(); }
  std::string HostPathOf(const std::string& path) override { return inner_->HostPathOf(path); }
  Drive& Underlying() override { return inner_->Underlying(); }

 private:
  // `change`: the call would have written; once damage has been met, the
  // driver refuses every change with the same code as the damage itself.
  DosResult Told(const std::string& path, DosResult r, bool change = false) {
    if (r == dos_error::kNone) return r;
    const char* text = DamageText(r);
    if (!text) return r;
    // Must be tested before `damageMet_` is set below, or damage first met by a change would be
    // told as a mere refusal. A failing List reports "damaged"; a Remove that then fails with the
    // same code reports "left unchanged".
    if (change && damageMet_ && r == dos_error::kGeneralFailure) {
      text = "left unchanged: the disk was found damaged, so nothing more is written to it";
    }
    // A read fault does not set the flag, so it never turns later failures into "left unchanged".
    if (r == dos_error::kGeneralFailure) damageMet_ = true;
    // Reports use paths from the root: "DIR\A.COM" becomes "\DIR\A.COM", and an empty path becomes
    // "\".
    reports_.ImageProblem(image_, path.empty() || path[0] != '\\' ? "\\" + path : path, text);
    return r;
  }

  std::unique_ptr<Drive> inner_;
  std::string image_;
  // Held by reference, so the reports object must outlive the drive.
  GuestReports& reports_;
  bool damageMet_ = false;
};

}  // namespace

std::unique_ptr<Drive> TellingImageProblems(std::unique_ptr<Drive> drive, const std::string& image,
                                            GuestReports* reports) {
  // A null drive is handed back unwrapped, which lets the wrapper use `inner_` without checking
  // it.
  if (!reports || !drive) return drive;
  return std::make_unique<ImageProblemDrive>(std::move(drive), image, *reports);
}

}  // namespace machine
