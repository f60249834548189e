#pragma once
// The DOS layer's own state, shared by the files of its service groups: the
// drive table, the current drive, the handle table, the environment.
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/dos/dos.h"
#include "machine/dos/path.h"

namespace machine {

class Clock;

// One open handle. DOS hands out handles from 5 up (0 to 4 are the standard
// devices) and this machine keeps room for 20 open files.
struct OpenHandle {
  std::unique_ptr<OpenFile> file;
  uint8_t access = open_mode::kRead;
  uint8_t drive = 0;    // 0 = A
  std::string path;     // "X:\DIR\NAME.EXT" as it was opened
  uint64_t opened = 0;  // the order of the opens
};

// A name that must exist: the path taken apart, its drive, its entry.
struct ExistingName {
  dospath::ParsedPath path;
  Drive* drive = nullptr;
  DirEntry entry;
};

struct Dos::Impl {
  static constexpr uint16_t kFirstHandle = 5;
  static constexpr size_t kMaxOpenFiles = 20;

  Impl(DosVersion v, Clock* c) : version(v), clock(c) {}

  DosVersion version;
  Clock* clock;
  std::array<std::unique_ptr<Drive>, 26> drives;
  uint8_t currentDrive = 2;
  bool breakCheck = true;
  std::vector<std::pair<std::string, std::string>> env;
  ChildRunner runner;
  std::array<OpenHandle, kMaxOpenFiles> handles;

  Drive* DriveNumber(uint8_t drive) const {
    return drive < drives.size() ? drives[drive].get() : nullptr;
  }
  // drive: 0 = default, 1 = A, as functions 36h, 47h and 4409h take it.
  Drive* DriveByCode(uint8_t code) const {
    return DriveNumber(code == 0 ? currentDrive : static_cast<uint8_t>(code - 1));
  }

  // Takes a path apart against the current drive and directory, and finds
  // its drive.
  DosResult Parse(std::string_view path, dospath::NameKind kind, dospath::ParsedPath& out,
                  Drive*& drive) const;
  // A path whose last component must be a plain name, in a directory that
  // exists: 2 for a missing or bad name, 3 for a missing directory.
  DosResult ParseName(std::string_view path, dospath::ParsedPath& out, Drive*& drive) const;
  // The whole path as a directory ("." "..", a trailing backslash and all).
  DosResult ParseDirectory(std::string_view path, dospath::ParsedPath& out, Drive*& drive) const;
  static DosResult DirectoryExists(Drive& drive, const std::string& directory);
  // ParseName, then the entry of the file or directory it names (2 when there
  // is none; a volume label is none).
  DosResult FindExisting(std::string_view path, ExistingName& out) const;
  // Rename (56h) with its checks; why: the reason in words where a check
  // refused it.
  DosResult RenameChecked(std::string_view from, std::string_view to, std::string& why) const;
  Dos::FailedRename lastFailedRename;

  OpenHandle* Handle(uint16_t handle);
  // The index of a free slot, or -1 when 20 files are open.
  int FreeHandleSlot() const;
  uint16_t Install(int slot, std::unique_ptr<OpenFile> file, uint8_t access, uint8_t drive,
                   std::string path);
  uint64_t opens = 0;
  void CloseHandlesOn(uint8_t drive);
};

}  // namespace machine
