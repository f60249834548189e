#pragma once
// What the machine hands on to the launcher: the drives it was built with,
// and what the program told it through the integration service, with DOS
// paths already mapped to host files or image paths. Texts are UTF-8.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace machine {

struct DriveReport {
  char letter = 'C';
  // "folder", "image", "partition", "archive", "cdrom" (an ISO 9660 image),
  // or "empty" (a diskette drive)
  std::string kind;
  std::string path;  // the host folder or the image file (the outermost host file)
  // Inside a container: the host file, then each member down to the drive's
  // own image or archive, with the format of each.
  std::vector<std::string> layers;
  std::vector<std::string> formats;
  int slot = 0;  // a partition's slot on its disk (1-4 primary, 5 on logical)
  bool readOnly = false;
  bool program = false;            // the program's own drive
  std::vector<std::string> queue;  // a diskette drive's queue, when it has more than one
};

// Where a file of a drive lives: a host file, or a path inside an image.
struct PlaceReport {
  std::string hostPath;   // host-folder drives
  std::string image;      // image drives: the image file ...
  std::string imagePath;  // ... and the DOS path inside it ("\DIR\NAME.EXT")
  int slot = 0;           // ... on a partition of a disk: its slot
  std::string longName;   // ... the long name its directory gives the file, if any
  // Image and container drives: the host file, each member inside it, and
  // last the file itself (its DOS path in a disk, its member name in an archive).
  std::vector<std::string> layers;
};

struct FindingReport {
  char drive = 'C';
  std::string dosPath;  // "C:\DIR\NAME.COM"
  PlaceReport place;
  std::optional<uint64_t> size;  // none when the file could not be read or none was wanted
  std::string sha256;            // lower-case hexadecimal, empty with no size
  // "changed" or "vanished" when the name no longer holds the bytes examined
  // (size and sha256 are still those of the file the program examined).
  std::string sinceExamined;
  std::string outcome;     // "reported", "renamed", "skipped", "not restored"
  std::string newDosPath;  // renamed only
  PlaceReport newPlace;
  std::string error;  // not restored: why the rename failed, in words
};

struct PassReport {
  char drive = 'C';
  std::string image;  // diskette drives: the image (or folder) in the drive
  uint32_t filesProcessed = 0;
  uint32_t infections = 0;
};

// Something the run was given that it does not scan, and why: a partition
// the machine does not mount, a chain of extended boot records that breaks
// off, the partitions of a disk that a drive option mounts one of.
struct NotScannedReport {
  std::string what;    // "partition", "logical drives"
  std::string image;   // the disk image (an absolute path)
  int slot = 0;        // the partition's slot (1-4 primary, 5 on logical); 0: none
  int type = -1;       // its type byte; -1: none
  std::string reason;  // one sentence
  // "member", "container": the `//` string of what was not scanned, the
  // host file first.
  std::string layerPath{};
};

enum class GuestAlarm { kPiggyback, kVirusActive, kMemoryWarningDeclined };
enum class GuestQuit { kEsc, kDisposal };

class GuestReports {
 public:
  virtual ~GuestReports() = default;
  virtual void DriveAttached(const DriveReport& drive) = 0;
  virtual void Finding(const FindingReport& finding) = 0;
  // Whether a finding is told with its file's size and SHA-256, for which the
  // file is read whole: not when its record goes nowhere.
  virtual bool WantsFileDigests() const { return true; }
  virtual void MessageShown(int row, const std::string& text) = 0;
  virtual void FolderLeftOut(const std::string& dosPath) = 0;
  virtual void WalkBegins(const std::string& target) = 0;
  virtual void PassEnded(const PassReport& pass) = 0;
  virtual void Alarm(GuestAlarm alarm) = 0;
  virtual void RunEnds(uint32_t filesProcessed, uint32_t infections) = 0;
  // The user quit the walk before it was done (told before RunEnds).
  virtual void WalkQuit(GuestQuit) {}
  // Something the host refused while the machine served the program: an
  // entry it could not read, a file that vanished.
  virtual void HostProblem(const std::string& path, const std::string& error) = 0;
  // Damage met inside a disk image: the image file and the DOS path in it.
  virtual void ImageProblem(const std::string& image, const std::string& imagePath,
                            const std::string& error) = 0;
  // A part of what the run was given that it will not scan (told as the
  // machine is built).
  virtual void NotScanned(const NotScannedReport&) {}
  // A line for the user at the start of the run, such as what a drive
  // option left unmounted and how to mount it.
  virtual void Notice(const std::string&) {}
};

}  // namespace machine
