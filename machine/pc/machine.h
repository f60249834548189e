#pragma once
// The PC the program runs on. It owns every emulated device; the program
// reaches the few it may use through its platform (machine/platform).
#include <memory>
#include <string>
#include <vector>

#include "machine/core/clock.h"
#include "machine/core/host_error.h"
#include "machine/core/interrupts.h"
#include "machine/core/memory.h"
#include "machine/dos/dos.h"
#include "machine/pc/machine_config.h"
#include "machine/pc/settings.h"
#include "machine/platform/platform.h"

namespace machine {

class DiskSystem;
struct HostDriveOptions;
class Video;
class Kit;
class InputHub;
class Mouse;
class Speaker;
class DisketteOperator;

// Where a program keeps the values that an installation writes into its
// file: the settings `site` and `handoff`.
struct ProgramInitialData {
  std::string* site = nullptr;
  uint8_t* handoff = nullptr;
};

class Machine {
 public:
  // Builds the machine: drives, disks, screen, input. Throws HostError (65 for
  // an unusable image, 66 for a missing drive path, 64 for a bad option).
  explicit Machine(const MachineConfig& config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  const Settings& settings() const { return config_.settings; }
  Memory& memory() { return memory_; }
  Clock& clock() { return *clock_; }
  Interrupts& interrupts() { return interrupts_; }
  Ports& ports() { return ports_; }
  Dos& dos() { return *dos_; }
  DiskSystem& disks() { return *disks_; }
  Video& video() { return *video_; }
  Kit& kit() { return *kit_; }
  InputHub& input() { return *input_; }
  Mouse& mouse() { return *mouse_; }
  Speaker& speaker() { return *speaker_; }
  // What the program's run time sees of this machine.
  const Platform& platform() const { return *platform_; }

  // Parameter 0 as DOS hands it over: the DOS path of the program file.
  const std::string& ProgramPath() const { return programPath_; }
  // Parameters 1 to n.
  const std::vector<std::string>& ProgramArgs() const { return config_.programArgs; }

  // Mounts `drive` at `letter` as every drive of the machine is mounted: under
  // the letter's drive policy, its problems told to the run's reports.
  // `image` is the disk image behind it, empty for a host folder.
  void MountDrive(char letter, std::unique_ptr<Drive> drive, const std::string& image = {});
  // Mounts the host folder `path` at `letter` as a scanned drive: its problems
  // told, read ahead as the settings say.
  void MountFolder(char letter, const std::string& path, HostDriveOptions options);

  // Loads the program: its initial data gets the installed values.
  void LoadProgram(const ProgramInitialData& data) const;

  // Ends the session: final screen files, the terminal given back, the
  // program file under its name again. Idempotent.
  void Finish();
  // The program file could not be given its name back: why, or "".
  const std::string& ProgramFileError() const { return programFileError_; }

 private:
  void MountDriveList();
  void SetUpProgramDrive();
  void PutBackProgramFile();
  void InstallBiosServices();

  MachineConfig config_;
  Memory memory_;
  Interrupts interrupts_;
  Ports ports_;
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<DiskSystem> disks_;
  std::unique_ptr<Speaker> speaker_;
  std::unique_ptr<Mouse> mouse_;
  std::unique_ptr<Video> video_;
  std::unique_ptr<InputHub> input_;
  std::unique_ptr<Kit> kit_;
  std::unique_ptr<DisketteOperator> diskOperator_;
  std::string programPath_;
  std::string programDir_;
  std::string programFileError_;
  std::unique_ptr<Platform> platform_;
  bool finished_ = false;
};

// The machine the program runs on. Set by the launcher and by test fixtures;
// setting it sets the program's platform too.
Machine& Current();
void SetCurrent(Machine* machine);

}  // namespace machine
