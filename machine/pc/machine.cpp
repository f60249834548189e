/*
 * Builds the emulated PC in its constructor and takes it down in Finish. Devices are made in the
 * order in which they need each other: clock, DOS and mouse, then screen, input and kit, then the
 * disk system. Drives are mounted on these, the interrupt services go in, and the start directory
 * is chosen last, since it needs the mounted drives. One global pointer names the current machine,
 * which it does not own.
 */
#include "machine/pc/machine.h"

#include "machine/bios/keyboard_bios.h"
#include "machine/bios/memory_size_bios.h"
#include "machine/bios/video_bios.h"
#include "machine/core/write_gate.h"
#include "machine/cpu/child_runner.h"
#include "machine/dos/multiplex.h"
#include "machine/input/input_hub.h"
#include "machine/input/mouse.h"
#include "machine/input/speaker.h"
#include "machine/kit/kit.h"
#include "machine/pc/conventional_memory.h"
#include "machine/pc/disk_system.h"
#include "machine/pc/diskette_operator.h"
#include "machine/pc/integration_service.h"
#include "machine/terminal/terminal_input.h"
#include "machine/terminal/terminal_presenter.h"
#include "machine/video/headless_presenter.h"
#include "machine/video/video.h"

namespace machine {

namespace {

Machine* gCurrent = nullptr;

}  // namespace

Machine& Current() {
  if (!gCurrent) throw HostError(host_status::kSoftware, "no machine is running");
  return *gCurrent;
}

void SetCurrent(Machine* machine) {
  gCurrent = machine;
  // The platform pointer follows the machine pointer, so null clears both.
  SetCurrentPlatform(machine ? &machine->platform() : nullptr);
}

Machine::Machine(const MachineConfig& config) : config_(config) {
  write_gate::Arm(config_.settings.crashAfterWrites, config_.settings.failAfterWrites,
                  config_.settings.failWriteKind);
  // Where nobody sees the screen or hears the speaker, a wait is only lost time.
  clock_ = std::make_unique<Clock>(config_.settings.clock,
                                   config_.settings.clockFast.value_or(config_.headless));
  // The BIOS data area word for conventional memory in KB; the next line sets the model byte at
  // F000:FFFE, where PC software looks for it.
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
  // The raw clock pointer stays good because clock_ is declared before video_ and so is destroyed
  // after it.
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
  // A headless run leaves this null, so the hub gets no terminal source beside the configured
  // keys.
  if (!config_.headless) terminal = std::make_unique<TerminalInput>();
  input_ = std::make_unique<InputHub>(InputTargets{memory_, interrupts_, *mouse_, *video_},
                                      config_.keys, std::move(terminal));
  kit_ = std::make_unique<Kit>(KitParts{memory_, *clock_, *video_, *input_, *mouse_, *speaker_,
                                        static_cast<uint8_t>(settings.display)});
  // Receives a machine still under construction: the devices above exist, but platform_ is still
  // null.
  disks_ = std::make_unique<DiskSystem>(*this);
  diskOperator_ = std::make_unique<DisketteOperator>(*video_, *disks_);
  kit_->SetAnswerWatcher([op = diskOperator_.get()](uint16_t code) { op->Answer(code); });
  if (!config_.answers.empty()) {
    DiskSystem* disks = disks_.get();
    // Asked at the time of the call, not now: true while either diskette drive has another
    // diskette to come.
    input_->SetAnswers(config_.answers, [disks] {
      return disks->FurtherDiskette('A') || disks->FurtherDiskette('B');
    });
  }

  MountDriveList();
  SetUpProgramDrive();
  platform_ = std::make_unique<Platform>(
      Platform{*dos_, *kit_, interrupts_, ports_, memory_, programPath_, config_.programArgs});
  InstallBiosServices();
  // Child programs run on the 8086 interpreter; memory_image and resident_pattern.
  InstallChildPrograms(*dos_, memory_, ChildSettings{settings.memoryKb, settings.infectOnExec},
                       [this](const std::string& line) { video_->ConsoleLineFinished(line); });
  PrepareConventionalMemory(*this);
  // Must follow InstallBiosServices: the integration service keeps the INT 2Fh handler it finds
  // and passes on calls that are not its own. The drive report needs the drives mounted and the
  // program path.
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
  // Clearing bit 5 folds lower case to upper: 'c' (0x63) becomes 'C' (0x43), which gives drive 2.
  const uint8_t startDrive = static_cast<uint8_t>((start[0] & 0xDF) - 'A');
  if (dos_->SelectDrive(startDrive) != dos_error::kNone) {
    throw HostError(host_status::kUsage,
                    config_.names.startDir + " names a drive that does not exist: " + start);
  }
  // A bare "C:" only selects the drive and leaves its current directory alone.
  if (start.size() > 2 && dos_->ChangeDirectory(start) != dos_error::kNone) {
    throw HostError(host_status::kNoInput,
                    config_.names.startDir + " names a directory that does not exist: " + start);
  }
}

Machine::~Machine() {
  Finish();
  // Another machine may have been made current since; its pointer is left in place.
  if (gCurrent == this) SetCurrent(nullptr);
}

void Machine::InstallBiosServices() {
  // The last argument is true for kInt16 alone; other vsafe modes pass false.
  InstallKeyboardBios(interrupts_, memory_, *input_, config_.settings.vsafe == VsafeMode::kInt16);
  InstallMemorySizeBios(interrupts_, memory_);
  InstallMultiplex(interrupts_, {config_.settings.windows, config_.settings.share});
}

void Machine::LoadProgram(const ProgramInitialData& data) const {
  // Either pointer may be null when the program has no such value.
  if (data.site) *data.site = config_.settings.site;
  if (data.handoff) *data.handoff = config_.settings.handoff;
}

void Machine::Finish() {
  if (finished_) return;
  // Set before the steps, so that if one throws, the destructor's call does not run them again.
  finished_ = true;
  if (disks_) disks_->TellDiskettesLeft();
  PutBackProgramFile();
  if (video_) video_->Finish();
}

}  // namespace machine
