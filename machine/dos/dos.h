#pragma once
// The DOS services (INT 21h) that the program uses, one method per function.
// Paths are code page 437 byte strings as a DOS program passes them: a drive,
// a colon and a backslash are optional, "." and ".." are resolved against the
// drive's current directory, and letters are upper-cased.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "machine/dos/dos_error.h"
#include "machine/dos/dos_types.h"
#include "machine/dos/drive.h"

namespace machine {

class Clock;

// Result of running a child program (INT 21h 4B00h, then 4Dh).
struct ExecResult {
  uint8_t exitCode = 0;
  uint8_t terminationType = 0;  // 0 normal, 1 Ctrl-C, 2 critical error, 3 resident
};

// Runs a child program image on the machine. Installed by the CPU module; the
// DOS layer loads nothing itself.
using ChildRunner = std::function<DosResult(const std::string& dosPath,
                                            const std::string& commandTail, ExecResult& result)>;

class Dos {
 public:
  // The version that function 30h reports; date and time come from `clock`.
  // Until a child runner is installed, Exec answers "file not found".
  Dos(DosVersion version, Clock& clock);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // --- Drives --------------------------------------------------------------
  // Letter 'A'..'Z'. Replaces any drive mounted there.
  void Mount(char letter, std::unique_ptr<Drive> drive);
  void Unmount(char letter);
  Drive* DriveAt(char letter);  // null when no drive is there

  // --- System information (30h, 2Ah, 2Ch, 33h) -------------------------------
  DosVersion GetVersion() const;
  DosDate GetDate() const;
  DosTime GetTime() const;
  bool GetBreakCheck() const;
  void SetBreakCheck(bool on);

  // --- Environment -----------------------------------------------------------
  // Names are matched exactly as DOS stores them (COMMAND.COM upper-cases them).
  std::string GetEnv(std::string_view name) const;
  void SetEnv(const std::string& name, const std::string& value);
  const std::vector<std::pair<std::string, std::string>>& Environment() const;

  // --- Current drive and directory (19h, 0Eh, 3Bh, 47h) ------------------------
  uint8_t GetCurrentDrive() const;       // 0 = A
  DosResult SelectDrive(uint8_t drive);  // 0 = A; kInvalidDrive when none is there
  uint8_t LastDriveNumber() const;       // highest drive number that exists (0 = A)
  DosResult ChangeDirectory(std::string_view path);
  // drive: 0 = default, 1 = A. The directory without drive and leading backslash.
  DosResult GetCurrentDirectory(uint8_t drive, std::string& out) const;

  // --- Directories (39h, 3Ah) --------------------------------------------------
  DosResult MakeDirectory(std::string_view path);
  DosResult RemoveDirectory(std::string_view path);

  // --- Disk (36h, 4409h) --------------------------------------------------------
  // drive: 0 = default, 1 = A. kInvalidDrive (AX = FFFFh in DOS) when unknown.
  DosResult GetDiskFree(uint8_t drive, DiskSpace& out);
  // IOCTL 4409h: DX bit 15 substituted, bit 12 remote. drive: 0 = default, 1 = A.
  DosResult IsDriveRemote(uint8_t drive, uint16_t& attributeWord);

  // --- Directory search (4Eh, 4Fh) ------------------------------------------------
  DosResult FindFirst(std::string_view pattern, uint8_t attrMask, FindRecord& record);
  DosResult FindNext(FindRecord& record);

  // --- Files by handle (3Ch-3Fh, 40h, 42h, 57h) -------------------------------------
  DosResult Create(std::string_view path, uint8_t attributes, uint16_t& handle);
  DosResult Open(std::string_view path, uint8_t openMode, uint16_t& handle);
  DosResult Close(uint16_t handle);
  DosResult Read(uint16_t handle, uint8_t* buffer, uint16_t count, uint16_t& actual);
  // A count of 0 truncates the file at the current position, as DOS does.
  DosResult Write(uint16_t handle, const uint8_t* buffer, uint16_t count, uint16_t& actual);
  DosResult Seek(uint16_t handle, int32_t offset, SeekOrigin origin, uint32_t& newPosition);
  DosResult GetFileTime(uint16_t handle, uint16_t& time, uint16_t& date);
  DosResult SetFileTime(uint16_t handle, uint16_t time, uint16_t date);

  // --- Files by name (41h, 43h, 56h) -------------------------------------------------
  DosResult Delete(std::string_view path);
  DosResult GetAttributes(std::string_view path, uint8_t& attributes);
  DosResult SetAttributes(std::string_view path, uint8_t attributes);
  DosResult Rename(std::string_view from, std::string_view to);
  // The last rename that failed, and why in words: a record can say why a
  // file was not renamed, which the program itself learns only as a code.
  struct FailedRename {
    std::string from, to;  // as the program named them
    DosResult error = dos_error::kNone;
    std::string why;
    uint64_t serial = 0;  // counts the failed renames: tells a new one from the last
  };
  const FailedRename& LastFailedRename() const;

  // --- Programs (4Bh, 4Dh) --------------------------------------------------------
  void SetChildRunner(ChildRunner runner);
  DosResult Exec(std::string_view path, std::string_view commandTail, ExecResult& result);

  // --- Canonical names --------------------------------------------------------------
  // Full normalised DOS path "X:\DIR\NAME.EXT" for a path relative to the current
  // drive and directory; false when it cannot name anything on a drive (too long,
  // invalid characters, unknown drive).
  bool Canonicalize(std::string_view path, std::string& out, DosResult& error) const;
  // The file of an open handle that was opened by the canonical path `path`
  // (the newest such handle), or null: what the program has open by that
  // name, even when the host has since moved, replaced or removed the name.
  OpenFile* OpenFileNamed(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace machine
