#pragma once
// The built-in demo drive of --demo: a fresh folder of sample programs in a
// temporary directory, mounted as C:, removed again when the run ends. The
// user's own files are never part of it.
#include <filesystem>
#include <string>
#include <vector>

#include "machine/pc/machine_config.h"

namespace kestrum::app {

class DemoDrive {
 public:
  // Makes the temporary folder and fills it. Throws machine::HostError(70)
  // when the temporary directory cannot be written.
  DemoDrive();
  ~DemoDrive();
  DemoDrive(const DemoDrive&) = delete;
  DemoDrive& operator=(const DemoDrive&) = delete;

  // Mounts the demo folder as C: and, unless the options gave one, a program
  // drive of its own; with no program parameters the scan covers C:\.
  void Attach(machine::MachineConfig& config) const;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path driveDir() const { return root_ / "drive"; }
  std::filesystem::path programDir() const { return root_ / "program"; }

 private:
  std::filesystem::path root_;
};

// The demo folder's contents, by relative host path; exposed for the tests.
struct DemoFile {
  std::string path;
  std::string bytes;
  bool matchesSignature;
};
std::vector<DemoFile> DemoFiles();

}  // namespace kestrum::app
