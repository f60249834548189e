#include "machine/pc/integration_service.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "machine/core/cp437.h"
#include "machine/dos/path.h"
#include "machine/integration/file_digest.h"
#include "machine/integration/guest_reports.h"
#include "machine/integration/integration_calls.h"
#include "machine/pc/disk_system.h"
#include "machine/pc/host_path.h"
#include "machine/pc/layer_path.h"
#include "machine/pc/machine.h"

namespace machine {

namespace {

using namespace integration;

// The text is CX bytes long, not ended by a zero, and is cut to the buffer: CX = 300 with a
// 128-byte buffer gives 128 bytes. No buffer gives an empty text.
std::string TextOf(const Registers& r) {
  if (!r.transferBuffer) return {};
  const uint32_t count = std::min<uint32_t>(r.cx, r.transferBufferBytes);
  return std::string(reinterpret_cast<const char*>(r.transferBuffer), count);
}

// High 1 and low 2 give 00010002h, 65538. The high word is widened first, since as an int a word
// of 8000h or more would be shifted into the sign.
uint32_t Join32(uint16_t high, uint16_t low) {
  return (uint32_t{high} << 16) | low;
}

const char* OutcomeOf(uint8_t fate) {
  switch (static_cast<Fate>(fate)) {
    case Fate::kReported:
      return "reported";
    case Fate::kRenamed:
      return "renamed";
    case Fate::kSkipped:
      return "skipped";
    case Fate::kNotRestored:
      return "not restored";
  }
  // The fate comes from a guest register and may match no case; it then counts as reported.
  return "reported";
}

class Service {
 public:
  Service(Machine& machine, GuestReports& reports) : machine_(machine), reports_(reports) {}
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // A run the machine ends while the program asks what to do with a file
  // (the input ran out at the disposal menu) still records the file, as
  // found and left as it was.
  ~Service() {
    try {
      FlushPending();
    } catch (...) {
      // The record's own write error is told by the launcher.
    }
  }

  void Handle(Registers& r) {
    switch (r.al()) {
      case kInstallCheck:
        r.bx = kSignature;
        r.cx = kVersion;
        r.set_al(0xFF);
        return;
      case kFindingFound:
        Found(TextOf(r));
        break;
      case kFindingFate:
        Fated(r.bl(), TextOf(r));
        break;
      case kMessageShown:
        reports_.MessageShown(r.dl(), cp437::ToUtf8(TextOf(r)));
        break;
      case kFolderLeftOut:
        reports_.FolderLeftOut(cp437::ToUtf8(TextOf(r)));
        break;
      case kWalkBegins:
        passDrive_ = DriveLetterOf(TextOf(r));
        reports_.WalkBegins(cp437::ToUtf8(TextOf(r)));
        break;
      case kPassEnded:
        PassEnded(Join32(r.dx, r.cx), Join32(r.di, r.bx));
        break;
      case kAlarm:
        Alarmed(r.bl());
        break;
      case kWalkQuit:
        if (r.bl() == static_cast<uint8_t>(Quit::kEsc)) reports_.WalkQuit(GuestQuit::kEsc);
        if (r.bl() == static_cast<uint8_t>(Quit::kDisposal)) {
          reports_.WalkQuit(GuestQuit::kDisposal);
        }
        break;
      case kRunEnds:
        FlushPending();
        reports_.RunEnds(Join32(r.dx, r.cx), Join32(r.di, r.bx));
        break;
      default:
        return;  // not ours: as a plain DOS, no answer
    }
    r.set_al(0);
    r.carry = false;
  }

 private:
  // The program's path in the drive's own form: "X:" and "\DIR\NAME.EXT".
  bool Normalise(const std::string& dosPath, char& letter, std::string& drivePath) const {
    std::string canonical;
    DosResult error = dos_error::kNone;
    // The shortest full path is "X:\". From "C:\DIR\A.EXE" come 'C' and "\DIR\A.EXE"; on failure
    // both outputs stay as they were, so Found keeps the letter it read from the raw text.
    if (!machine_.dos().Canonicalize(dosPath, canonical, error) || canonical.size() < 3) {
      return false;
    }
    letter = canonical[0];
    drivePath = canonical.substr(2);
    return true;
  }

  static char DriveLetterOf(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' ? dospath::UpperAscii(path[0]) : '\0';
  }

  PlaceReport PlaceOf(char letter, const std::string& drivePath) const {
    PlaceReport place;
    if (const std::optional<ImageBacking> image = machine_.disks().ImageOf(letter)) {
      place.image = AbsoluteHostPath(image->image);
      place.imagePath = cp437::ToUtf8(drivePath);
      place.layers.push_back(place.image);
      place.layers.insert(place.layers.end(), image->layers.begin(), image->layers.end());
      if (image->partition && image->slot > 0)
        place.layers.push_back("p" + std::to_string(image->slot));
      Drive* drive = image->container ? machine_.dos().DriveAt(letter) : nullptr;
      std::string member = drive ? drive->MemberOf(drivePath) : std::string();
      if (member.empty()) {
        member = place.imagePath.substr(!place.imagePath.empty() && place.imagePath[0] == '\\');
      }
      place.layers.push_back(member);
      place.slot = image->slot;
      if (Drive* mounted = machine_.dos().DriveAt(letter)) {
        place.longName = mounted->LongNameOf(drivePath);
      }
    } else if (Drive* drive = machine_.dos().DriveAt(letter)) {
      place.hostPath = drive->HostPathOf(drivePath);
    }
    return place;
  }

  bool InContainer(char letter) const {
    const std::optional<ImageBacking> image = machine_.disks().ImageOf(letter);
    return image && (image->container || !image->layers.empty() || !image->formats.empty());
  }

  // The bytes the program examined: read through the handle it still has
  // open on the file, so that a file the host replaced or removed since is
  // hashed as examined; then what the name holds now, to tell whether it
  // still holds that. Without an open handle, the name's bytes.
  void Digest(Drive& drive, const std::string& canonical, const std::string& drivePath,
              FindingReport& f) const {
    OpenFile* open = machine_.dos().OpenFileNamed(canonical);
    const std::optional<FileDigest> examined = open ? DigestOfOpen(*open) : std::nullopt;
    const std::optional<FileDigest> now = DigestOf(drive, drivePath);
    if (open && !examined) {
      // The open file can no longer be read as it was examined (a file read
      // ahead whose name now holds another): no digest of other bytes.
      f.sinceExamined = now ? "changed" : "vanished";
      return;
    }
    const std::optional<FileDigest>& taken = examined ? examined : now;
    if (!taken) return;
    f.size = taken->size;
    f.sha256 = taken->sha256;
    if (!examined) return;
    if (!now) {
      f.sinceExamined = "vanished";
      if (f.place.hostPath.empty()) f.place.hostPath = open->HostPath();
    } else if (now->sha256 != examined->sha256) {
      f.sinceExamined = "changed";
    }
  }

  // The file is looked at as it is found, before the prompt may rename it.
  void Found(const std::string& dosPath) {
    FlushPending();
    FindingReport f;
    f.dosPath = cp437::ToUtf8(dosPath);
    char letter = DriveLetterOf(dosPath);
    std::string drivePath;
    if (Normalise(dosPath, letter, drivePath)) {
      f.place = PlaceOf(letter, drivePath);
      Drive* drive = reports_.WantsFileDigests() ? machine_.dos().DriveAt(letter) : nullptr;
      if (drive) Digest(*drive, std::string(1, letter) + ":" + drivePath, drivePath, f);
    }
    f.drive = letter;
    pending_ = std::move(f);
    renameFailuresAtFound_ = machine_.dos().LastFailedRename().serial;
  }

  void Fated(uint8_t fate, const std::string& newDosPath) {
    if (!pending_) return;
    FindingReport f = std::move(*pending_);
    pending_.reset();
    f.outcome = OutcomeOf(fate);
    // Nothing inside a container is ever written: the program's rename met a
    // write-protected disk.
    if (static_cast<Fate>(fate) == Fate::kNotRestored && InContainer(f.drive)) {
      f.outcome = "not removed: inside a read-only container";
    } else if (static_cast<Fate>(fate) == Fate::kNotRestored) {
      // The rename's own refusal, when it failed since the file was found.
      const Dos::FailedRename& failed = machine_.dos().LastFailedRename();
      if (failed.serial != renameFailuresAtFound_) {
        f.error = "could not be renamed to " + cp437::ToUtf8(failed.to) + ": " + failed.why;
      }
    }
    if (static_cast<Fate>(fate) == Fate::kRenamed) {
      f.newDosPath = cp437::ToUtf8(newDosPath);
      char letter = f.drive;
      std::string drivePath;
      if (Normalise(newDosPath, letter, drivePath)) f.newPlace = PlaceOf(letter, drivePath);
    }
    reports_.Finding(f);
  }

  // A finding whose fate never came (the program ended in between) is still
  // a finding; the file was left as it was.
  void FlushPending() {
    if (pending_) Fated(static_cast<uint8_t>(Fate::kReported), {});
  }

  void PassEnded(uint32_t files, uint32_t infections) {
    FlushPending();
    PassReport pass;
    pass.drive = passDrive_;
    if (passDrive_ == 'A' || passDrive_ == 'B') {
      const std::string inDrive = machine_.disks().InDrive(passDrive_);
      if (!inDrive.empty()) pass.image = AbsoluteLayerPath(inDrive);
    }
    pass.filesProcessed = files;
    pass.infections = infections;
    reports_.PassEnded(pass);
  }

  void Alarmed(uint8_t alarm) {
    switch (static_cast<Alarm>(alarm)) {
      case Alarm::kPiggyback:
        reports_.Alarm(GuestAlarm::kPiggyback);
        break;
      case Alarm::kVirusActive:
        reports_.Alarm(GuestAlarm::kVirusActive);
        break;
      case Alarm::kMemoryWarningDeclined:
        reports_.Alarm(GuestAlarm::kMemoryWarningDeclined);
        break;
    }
  }

  Machine& machine_;
  GuestReports& reports_;
  std::optional<FindingReport> pending_;
  uint64_t renameFailuresAtFound_ = 0;  // the DOS failed-rename count when pending_ was found
  char passDrive_ = '\0';
};

}  // namespace

void InstallIntegrationService(Machine& machine, GuestReports& reports) {
  auto service = std::make_shared<Service>(machine, reports);
  // The old handler is fetched before the new one takes its place, and gets the calls with another
  // AH. Copies of the lambda share one Service, and with it the held finding.
  Interrupts::Handler before = machine.interrupts().Get(0x2F);
  machine.interrupts().Install(0x2F, [service, before](Registers& r) {
    if (r.ah() == kMultiplexId) {
      service->Handle(r);
    } else if (before) {
      before(r);
    }
  });
}

HostDriveOptions TellingProblems(HostDriveOptions options, GuestReports* reports) {
  if (reports) {
    options.problems = [reports](const std::string& path, const std::string& error) {
      reports->HostProblem(path, error);
    };
  }
  return options;
}

void ReportDrives(Machine& machine, GuestReports& reports) {
  const MachineConfig& config = machine.config();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    Drive* drive = machine.dos().DriveAt(letter);
    if (!drive) continue;
    DriveReport d;
    d.letter = letter;
    d.readOnly = drive->IsWriteProtected();
    d.program = !machine.ProgramPath().empty() && machine.ProgramPath()[0] == letter;
    if (const std::optional<ImageBacking> image = machine.disks().ImageOf(letter)) {
      d.kind = image->partition ? "partition" : "image";
      if (image->container) {
        d.kind =
            !image->formats.empty() && image->formats.back() == "iso9660" ? "cdrom" : "archive";
      }
      d.path = AbsoluteHostPath(image->image);
      if (!image->layers.empty() || !image->formats.empty()) {
        d.layers.push_back(d.path);
        d.layers.insert(d.layers.end(), image->layers.begin(), image->layers.end());
        d.formats = image->formats;
      }
      d.slot = image->slot;
    } else if (std::string host = drive->HostPathOf("\\"); !host.empty()) {
      d.kind = "folder";
      d.path = host;
    } else {
      d.kind = "empty";
    }
    for (const DriveSpec& spec : config.drives) {
      if ((spec.letter & 0xDF) == letter && spec.paths.size() > 1) {
        for (const std::string& p : spec.paths) d.queue.push_back(AbsoluteLayerPath(p));
        d.readOnly = d.readOnly || spec.readOnly;
      }
    }
    reports.DriveAttached(d);
    // Writes into an image are never a surprise: the run says first which
    // images it may change.
    if ((d.kind == "image" || d.kind == "partition") && !d.readOnly) {
      reports.Notice(std::string("drive ") + letter + ": " +
                     (d.slot ? "partition " + std::to_string(d.slot) + " of " : std::string()) +
                     d.path +
                     " may be written to: the report when an infection is found, renamed "
                     "files with /R, the settings file; add ,ro to leave it as it is");
    }
  }
}

}  // namespace machine
