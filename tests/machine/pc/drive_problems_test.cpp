// What a drive meets that DOS only sees as a code or a short count is told to
// the host once, naming the host file or the path inside the image.
#include "machine/pc/drive_problems.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_drive.h"
#include "tests/support/quiet_reports.h"

namespace kestrum::test {
namespace {

namespace dos_error = machine::dos_error;
using machine::DosResult;

// Wraps a drive that can be made to fail with TellingDriveProblems and checks the exact lines told
// to the host. Each case acts on the wrapped drive and sets faults through a reference to the
// inner one. Told turns both kinds of report into text in one list, so their order and number are
// compared too. With an empty image name the lines give host paths; otherwise they give the image
// and the path inside it.
struct Told final : QuietReports {
  std::vector<std::string> lines;  // "host PATH: TEXT" or "image IMAGE PATH: TEXT"
  void HostProblem(const std::string& path, const std::string& error) override {
    lines.push_back("host " + path + ": " + error);
  }
  void ImageProblem(const std::string& image, const std::string& path,
                    const std::string& error) override {
    lines.push_back("image " + image + " " + path + ": " + error);
  }
};

// A file whose every write fails as a disk's write fault.
class FaultyFile final : public machine::OpenFile {
 public:
  DosResult Read(uint8_t*, uint32_t, uint32_t& actual) override {
    actual = 0;
    return dos_error::kNone;
  }
  // Fails with an error code and no bytes written, which is the other way to lose data than the
  // short count of a full disk.
  DosResult Write(const uint8_t*, uint32_t, uint32_t& actual) override {
    actual = 0;
    return dos_error::kWriteFault;
  }
  DosResult TruncateHere() override { return dos_error::kNone; }
  DosResult Seek(int64_t, machine::SeekOrigin, uint32_t& at) override {
    at = 0;
    return dos_error::kNone;
  }
  uint32_t Position() const override { return 0; }
  uint32_t Size() const override { return 0; }
  DosResult GetTime(uint16_t&, uint16_t&) override { return dos_error::kNone; }
  DosResult SetTime(uint16_t, uint16_t) override { return dos_error::kNone; }
  DosResult Close() override { return dos_error::kNone; }
};

// A drive with a folder its driver finds damaged and a file whose writes fail;
// its host files are under /host.
class TroubledDrive final : public FakeDrive {
 public:
  // Fails the same way on every call and leaves brokenSeen alone; a case that wants later changes
  // refused sets the flag itself.
  machine::DosResult List(const std::string& directory,
                          std::shared_ptr<const machine::DirListing>& out) override {
    if (directory == "\\BROKEN") return dos_error::kGeneralFailure;
    return FakeDrive::List(directory, out);
  }
  // The order of the checks decides the code: \FAULTY.TXT opens whatever the flags say, and write
  // protection comes before the full folder and the damage. Neither \FAULTY.TXT nor \FULL.TXT gets
  // as far as FakeDrive::Create.
  machine::DosResult Create(const std::string& path, uint8_t attributes,
                            std::unique_ptr<machine::OpenFile>& out) override {
    if (path == "\\FAULTY.TXT") {
      out = std::make_unique<FaultyFile>();
      return dos_error::kNone;
    }
    if (writeProtected) return dos_error::kWriteProtect;
    if (path == "\\FULL.TXT") return dos_error::kAccessDenied;  // a full folder
    if (brokenSeen) return dos_error::kGeneralFailure;          // as the FAT driver after damage
    return FakeDrive::Create(path, attributes, out);
  }
  // As a host folder answers: only for what is there.
  std::string HostPathOf(const std::string& path) override {
    // The root is answered without asking Has, so a file that is not there can still be placed
    // through its folder: \FULL.TXT gives an empty string here, yet its report has to read
    // /host/FULL.TXT.
    if (path == "\\") return "/host";
    if (!Has(path)) return {};
    // The path brings its own leading backslash, so \SUB\A.TXT becomes /host/SUB/A.TXT.
    std::string host = "/host" + path;
    for (char& c : host) c = c == '\\' ? '/' : c;
    return host;
  }
  bool brokenSeen = false;
};

// Writes the same block three times and ignores each result, so a faulty file fails three times
// while the table expects a single line. When Create fails there is no file to write to, and the
// function just returns.
void Fill(machine::Drive& drive, const std::string& path, size_t bytes) {
  std::unique_ptr<machine::OpenFile> file;
  if (drive.Create(path, 0, file) != dos_error::kNone) return;
  const std::string data(bytes, 'x');
  uint32_t actual = 0;
  for (int i = 0; i < 3; ++i) {
    file->Write(reinterpret_cast<const uint8_t*>(data.data()), static_cast<uint32_t>(bytes),
                actual);
  }
  file->Close();
}

TEST(DriveProblems, EachIsToldOnceWithWhereItHappened) {
  const struct Case {
    const char* name;
    std::string image;  // empty: a host folder
    std::function<void(machine::Drive&, TroubledDrive&)> act;
    std::vector<std::string> told;
  } cases[] = {
      {"a full host folder cuts a write short",
       "",
       [](machine::Drive& d, TroubledDrive& inner) {
         inner.freeBytes = 10;
         Fill(d, "\\REPORT.TXT", 100);
       },
       {"host /host/REPORT.TXT: the disk is full: a write to the file was cut short"}},
      {"a failing write",
       "",
       [](machine::Drive& d, TroubledDrive&) { Fill(d, "\\FAULTY.TXT", 10); },
       {"host /host/FAULTY.TXT: a write to the file failed"}},
      {"a file that cannot be created, named where it would have been",
       "",
       [](machine::Drive& d, TroubledDrive&) { Fill(d, "\\FULL.TXT", 10); },
       {"host /host/FULL.TXT: the file could not be created: DOS error 5 (access denied: a full "
        "disk or folder, or a read-only file of that name)"}},
      {"a write-protected disk refuses as it should: nothing to tell",
       "",
       [](machine::Drive& d, TroubledDrive& inner) {
         // Create now answers kWriteProtect, and the wrapper has to tell that code from the access
         // denial of \FULL.TXT, which is reported.
         inner.writeProtected = true;
         Fill(d, "\\NEW.TXT", 10);
       },
       {}},
      {"a write that fits is no problem",
       "",
       [](machine::Drive& d, TroubledDrive&) { Fill(d, "\\FITS.TXT", 10); },
       {}},
      {"a host folder's listing errors are its own to tell",
       "",
       [](machine::Drive& d, TroubledDrive&) {
         // The same failing call as in the image case below; only the empty image name makes it
         // one to keep quiet about.
         std::shared_ptr<const machine::DirListing> listing;
         d.List("\\BROKEN", listing);
       },
       {}},
      {"damage in an image, then a change refused because of it",
       "/disks/a.img",
       [](machine::Drive& d, TroubledDrive& inner) {
         // The damage is met first and the flag set after it, so the refused Create comes second,
         // as its line does. Without the flag \NEW.TXT would go on to FakeDrive::Create.
         std::shared_ptr<const machine::DirListing> listing;
         d.List("\\BROKEN", listing);
         inner.brokenSeen = true;
         Fill(d, "\\NEW.TXT", 10);
       },
       {"image /disks/a.img \\BROKEN: damaged: a cluster chain, folder or FAT entry that cannot "
        "be right",
        "image /disks/a.img \\NEW.TXT: left unchanged: the disk was found damaged, so nothing "
        "more is written to it"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Told told;
    auto owned = std::make_unique<TroubledDrive>();
    // Taken before ownership moves into the wrapper; moving a unique_ptr leaves the object where
    // it is, so the reference still reaches the wrapped drive.
    TroubledDrive& inner = *owned;
    inner.AddDir("\\BROKEN");
    std::unique_ptr<machine::Drive> drive =
        machine::TellingDriveProblems(std::move(owned), c.image, &told);
    c.act(*drive, inner);
    EXPECT_EQ(told.lines, c.told);
  }
}

}  // namespace
}  // namespace kestrum::test
