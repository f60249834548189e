/*
 * Gives a test its own host folders and a headless machine that works on them. The TestMachine
 * constructor only fills in the configuration; Start builds the machine from it, makes it current
 * and then loads the program into it. On the way out the current machine is unset before the
 * machine is destroyed, and the folders are removed last.
 */
#include "tests/support/test_machine.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "app/cli.h"
#include "app/launcher.h"

namespace kestrum::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kestrum-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  // mkdtemp replaces the X's in place, so the real name is known only after the call.
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Undo read-only modes that a test set, so that the tree can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // With nofollow a symbolic link's target, which may lie outside the tree, keeps its mode.
    std::filesystem::permissions(
        it->path(), std::filesystem::perms::owner_all,
        std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow, ec);
  }
  // The walk covers what is under the folder but not the folder itself, which must be writable too
  // before its entries can be removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(const std::string& relative, const std::string& bytes) const {
  const auto p = path_ / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

std::filesystem::path TempDir::Mkdir(const std::string& relative) const {
  const auto p = path_ / relative;
  std::filesystem::create_directories(p);
  return p;
}

// A file that is missing or cannot be opened reads as an empty string; Exists tells the two cases
// apart.
std::string TempDir::Read(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool TempDir::Exists(const std::string& relative) const {
  std::error_code ec;
  return std::filesystem::exists(path_ / relative, ec);
}

TestMachine::TestMachine() {
  config.headless = true;
  config.settings.clock = machine::ClockStart{};
  config.drives.push_back(machine::DriveSpec{'C', {cDrive.str()}, false, false, false});
  config.programDir = programDir.str();
  // The machine gets a pointer to this stream, which outlives it: `machine_` is the last member
  // declared and so the first destroyed.
  config.consoleOut = &console;
  config.names = app::OptionNames();
}

TestMachine::~TestMachine() {
  if (machine_) machine::SetCurrent(nullptr);
}

machine::Machine& TestMachine::Start() {
  machine_ = std::make_unique<machine::Machine>(config);
  machine::SetCurrent(machine_.get());
  app::LoadKestrum(*machine_);
  return *machine_;
}

}  // namespace kestrum::test
