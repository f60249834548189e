#pragma once
// Test support: temporary host folders, and a headless machine with a virtual
// clock built on them and made current for the test's lifetime.
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "machine/pc/machine.h"

namespace kestrum::test {

// A fresh directory under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // Writes a file (creating folders on the way) and returns its path.
  std::filesystem::path Write(const std::string& relative, const std::string& bytes) const;
  std::filesystem::path Mkdir(const std::string& relative) const;
  std::string Read(const std::string& relative) const;
  bool Exists(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};

// Builds a headless machine on a virtual clock: C: is `cDrive`, the program
// drive is a folder of its own. Adjust `config` before calling Start().
class TestMachine {
 public:
  TestMachine();
  ~TestMachine();
  machine::MachineConfig config;
  TempDir cDrive;
  TempDir programDir;
  std::ostringstream console;  // what a headless machine prints

  machine::Machine& Start();  // builds it and makes it current
  machine::Machine& m() { return *machine_; }

 private:
  std::unique_ptr<machine::Machine> machine_;
};

}  // namespace kestrum::test
