#include "machine/pc/machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "machine/bios/keyboard_bios.h"
#include "machine/bios/memory_size_bios.h"
#include "machine/bios/video_bios.h"
#include "machine/core/write_gate.h"
#include "machine/cpu/child_runner.h"
#include "machine/dos/multiplex.h"
#include "machine/drives/drive_policy.h"
#include "machine/drives/host_drive.h"
#include "machine/input/input_hub.h"
#include "machine/input/mouse.h"
#include "machine/input/speaker.h"
#include "machine/kit/kit.h"
#include "machine/pc/conventional_memory.h"
#include "machine/pc/disk_system.h"
#include "machine/pc/diskette_operator.h"
#include "machine/pc/integration_service.h"
#include "machine/pc/shipped_program.h"
#include "machine/terminal/terminal_input.h"
#include "machine/terminal/terminal_presenter.h"
#include "machine/video/headless_presenter.h"
#include "machine/video/video.h"

namespace machine {

namespace {

Machine* gCurrent = nullptr;

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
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
// name back, rather than putting a shipped copy beside it.
void RecoverBareProgramFile(const std::string& dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::string upper = name;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper != "KESTRUM" || !it->is_regular_file(ec) || it->is_symlink(ec)) continue;
    const std::string back = name + (name == "kestrum" ? ".exe" : ".EXE");
    if (write_gate::Pass() != write_gate::Verdict::kGo) return;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::renameat2(fd, name.c_str(), fd, back.c_str(), RENAME_NOREPLACE);
    ::close(fd);
    return;
  }
}

// Writes the shipped program file under a temporary name and renames it into
// place once it is whole on disk. A failed write (a full disk) is an I/O
// error, and the temporary file goes again.
void PlaceProgramFile(const std::string& dir, const std::filesystem::path& exe,
                      const std::vector<uint8_t>& bytes) {
  const std::filesystem::path tmp = std::filesystem::path(dir) / ".KESTRUM.EXE.new";
  const int fd = write_gate::Pass() == write_gate::Verdict::kGo
                     ? ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                     : (errno = EIO, -1);
  if (fd < 0) {
    throw HostError(host_status::kIoError,
                    "cannot write the program file into " + dir + ": " + std::strerror(errno));
  }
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
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && write_gate::Pass() != write_gate::Verdict::kGo) error = EIO;
  if (error == 0 && ::rename(tmp.c_str(), exe.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(tmp.c_str());
    throw HostError(host_status::kIoError,
                    "cannot write the program file into " + dir + ": " + std::strerror(error));
  }
}

}  // namespace

Machine& Current() {
  if (!gCurrent) throw HostError(host_status::kSoftware, "no machine is running");
  return *gCurrent;
}

void SetCurrent(Machine* machine) {
  gCurrent = machine;
}

Machine::Machine(const MachineConfig& config) : config_(config) {
  write_gate::Arm(config_.settings.crashAfterWrites, config_.settings.failAfterWrites,
                  config_.settings.failWriteKind);
  // Where nobody sees the screen or hears the speaker, a wait is only lost time.
  clock_ = std::make_unique<Clock>(config_.settings.clock,
                                   config_.settings.clockFast.value_or(config_.headless));
  memory_.PokeW(Memory::kBdaSegment, Memory::kMemorySizeKb, config_.settings.memoryKb);
  memory_.Poke(0xF000, 0xFFFE, config_.settings.modelByte);
  const Settings& settings = config_.settings;
  dos_ = std::make_unique<Dos>(DosVersion{settings.dosMajor, settings.dosMinor}, *clock_);
  mouse_ = std::make_unique<Mouse>(settings.mouse);
  VideoOptions screen;
  screen.mode = settings.videoMode;
  screen.terminal = !config_.headless;
  screen.screenFile = config_.screenFile;
  screen.screenAttrsFile = config_.screenAttrsFile;
  screen.screenLogFile = config_.screenLogFile;
  screen.screenshotFile = config_.screenshotFile;
  screen.recordFile = config_.recordFile;
  screen.clockMs = [clock = clock_.get()] { return clock->NowMs(); };
  std::unique_ptr<Presenter> presenter;
  if (config_.headless) {
    presenter = std::make_unique<HeadlessPresenter>(config_.consoleOut);
  } else {
    presenter = MakeTerminalPresenter();
  }
  video_ = std::make_unique<Video>(memory_, std::move(screen), std::move(presenter));
  InstallVideoBios(interrupts_, memory_, *video_);
  speaker_ = std::make_unique<Speaker>(*video_, settings.sound);
  std::unique_ptr<EventSource> terminal;
  if (!config_.headless) terminal = std::make_unique<TerminalInput>();
  input_ = std::make_unique<InputHub>(InputTargets{memory_, interrupts_, *mouse_, *video_},
                                      config_.keys, std::move(terminal));
  kit_ = std::make_unique<Kit>(KitParts{memory_, *clock_, *video_, *input_, *mouse_, *speaker_,
                                        static_cast<uint8_t>(settings.display)});
  disks_ = std::make_unique<DiskSystem>(*this);
  diskOperator_ = std::make_unique<DisketteOperator>(*video_, *disks_);
  kit_->SetAnswerWatcher([op = diskOperator_.get()](uint16_t code) { op->Answer(code); });
  if (!config_.answers.empty()) {
    DiskSystem* disks = disks_.get();
    input_->SetAnswers(config_.answers, [disks] {
      return disks->FurtherDiskette('A') || disks->FurtherDiskette('B');
    });
  }

  bool haveC = false;
  for (const DriveSpec& spec : config_.drives) {
    if (spec.paths.empty()) continue;
    const char letter = static_cast<char>(spec.letter & 0xDF);
    haveC = haveC || letter == 'C';
    if (IsRegularFile(spec.paths.front())) {
      disks_->MountImage(spec, spec.paths.front());
    } else {
      HostDriveOptions options =
          TellingProblems({spec.readOnly, spec.remote, spec.subst}, config_.reports);
      options.readAhead = config_.settings.readAhead;
      dos_->Mount(letter, ApplyDrivePolicy(MakeHostDrive(spec.paths.front(), options),
                                           config_.settings.DrivePolicyFor(letter)));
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
    HostDriveOptions options = TellingProblems({}, config_.reports);
    options.readAhead = config_.settings.readAhead;
    dos_->Mount(
        'C', ApplyDrivePolicy(MakeHostDrive(cwd, options), config_.settings.DrivePolicyFor('C')));
  }
  SetUpProgramDrive();
  InstallBiosServices();
  // Child programs run on the 8086 interpreter; memory_image and resident_pattern.
  InstallChildPrograms(*dos_, memory_, ChildSettings{settings.memoryKb, settings.infectOnExec},
                       [this](const std::string& line) { video_->ConsoleLineFinished(line); });
  PrepareConventionalMemory(*this);
  if (config_.reports) {
    InstallIntegrationService(*this, *config_.reports);
    ReportDrives(*this, *config_.reports);
  }

  // Start directory: X:\DIR makes X current and DIR its directory.
  const std::string& start = config_.startDir;
  if (start.size() < 2 || start[1] != ':') {
    throw HostError(host_status::kUsage,
                    config_.names.startDir + " wants a DOS path such as C:\\DIR: " + start);
  }
  const uint8_t startDrive = static_cast<uint8_t>((start[0] & 0xDF) - 'A');
  if (dos_->SelectDrive(startDrive) != dos_error::kNone) {
    throw HostError(host_status::kUsage,
                    config_.names.startDir + " names a drive that does not exist: " + start);
  }
  if (start.size() > 2 && dos_->ChangeDirectory(start) != dos_error::kNone) {
    throw HostError(host_status::kNoInput,
                    config_.names.startDir + " names a directory that does not exist: " + start);
  }
}

Machine::~Machine() {
  Finish();
  if (gCurrent == this) gCurrent = nullptr;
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
  dos_->Mount(letter,
              ApplyDrivePolicy(MakeHostDrive(dir, {}), config_.settings.DrivePolicyFor(letter)));
  programPath_ = std::string(1, letter) + ":\\KESTRUM.EXE";

  const std::string root = std::string(1, letter) + ":\\";
  dos_->SetEnv("PATH", root);
  dos_->SetEnv("COMSPEC", root + "COMMAND.COM");
  for (const auto& [name, value] : config_.env) dos_->SetEnv(name, value);
}

void Machine::InstallBiosServices() {
  InstallKeyboardBios(interrupts_, memory_, *input_, config_.settings.vsafe == VsafeMode::kInt16);
  InstallMemorySizeBios(interrupts_, memory_);
  InstallMultiplex(interrupts_, {config_.settings.windows, config_.settings.share});
}

void Machine::LoadProgram(const ProgramInitialData& data) const {
  if (data.site) *data.site = config_.settings.site;
  if (data.handoff) *data.handoff = config_.settings.handoff;
}

void Machine::Finish() {
  if (finished_) return;
  finished_ = true;
  if (video_) video_->Finish();
}

}  // namespace machine
