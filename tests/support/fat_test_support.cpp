#include "tests/support/fat_test_support.h"

#include <stdexcept>

#include "machine/drives/fat/fat_drive.h"
#include "tests/support/shell.h"

namespace kestrum::test {

std::string Quote(const std::string& s) {
  return ShellQuote(s);
}

int Shell(const std::string& command) {
  return ShellStatus("MTOOLS_SKIP_CHECK=1 " + command);
}

std::string ShellOutput(const std::string& command) {
  return ShellCapture("MTOOLS_SKIP_CHECK=1 " + command);
}

void MakeFatImage(const std::string& path, uint32_t kilobytes, int fatBits,
                  const std::string& label) {
  const std::string cmd = "mkfs.fat -C -F " + std::to_string(fatBits) + " -n " + label + " " +
                          Quote(path) + " " + std::to_string(kilobytes) + " >/dev/null 2>&1";
  if (Shell(cmd) != 0) throw std::runtime_error("mkfs.fat failed: " + cmd);
}

bool FsckClean(const std::string& path, std::string* report) {
  const std::string out = ShellOutput("fsck.fat -n " + Quote(path) + " 2>&1; echo \"rc=$?\"");
  if (report) *report = out;
  return out.find("rc=0") != std::string::npos;
}

std::unique_ptr<machine::Drive> MountFatImage(const std::string& path, bool readOnly) {
  auto file = std::make_shared<machine::ImageFile>(path, readOnly);
  std::string why;
  auto drive = machine::MakeFatDrive(std::make_shared<machine::ImageDevice>(file), {}, why);
  if (!drive) throw std::runtime_error("mount failed: " + why);
  return drive;
}

machine::DosResult ReadWhole(machine::Drive& drive, const std::string& path, std::string& out) {
  std::unique_ptr<machine::OpenFile> file;
  if (auto r = drive.Open(path, machine::open_mode::kRead, file)) return r;
  out.clear();
  std::string chunk(3000, '\0');
  for (;;) {
    uint32_t got = 0;
    if (auto r = file->Read(reinterpret_cast<uint8_t*>(chunk.data()), 3000, got)) return r;
    if (got == 0) break;
    out.append(chunk.data(), got);
  }
  return file->Close();
}

machine::DosResult WriteWhole(machine::Drive& drive, const std::string& path,
                              const std::string& bytes) {
  std::unique_ptr<machine::OpenFile> file;
  if (auto r = drive.Create(path, 0, file)) return r;
  uint32_t done = 0;
  if (auto r = file->Write(reinterpret_cast<const uint8_t*>(bytes.data()),
                           static_cast<uint32_t>(bytes.size()), done)) {
    return r;
  }
  if (done != bytes.size()) return machine::dos_error::kAccessDenied;
  return file->Close();
}

std::string Pattern(size_t bytes, uint32_t seed) {
  std::string s(bytes, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

}  // namespace kestrum::test
