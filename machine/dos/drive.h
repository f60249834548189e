#pragma once
// One drive interface under the DOS file services. A host directory and a FAT
// image both implement it; the DOS layer above never knows which it talks to.
//
// Paths handed to a drive are already normalised by the DOS layer: absolute
// from the drive's root, components upper-case 8.3 code page 437 names joined
// by backslashes, no "." or ".." left: "\" is the root, "\DOS\FORMAT.COM" a file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/dos/dos_error.h"
#include "machine/dos/dos_types.h"

namespace machine {

class SectorDevice;

// A file opened on a drive. It keeps its own position, as a DOS handle does.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  virtual DosResult Read(uint8_t* buffer, uint32_t count, uint32_t& actual) = 0;
  // Writes at the position, growing the file. A short count means the disk is full.
  virtual DosResult Write(const uint8_t* buffer, uint32_t count, uint32_t& actual) = 0;
  // Cuts (or extends) the file at the current position (DOS: a write of 0 bytes).
  virtual DosResult TruncateHere() = 0;
  virtual DosResult Seek(int64_t offset, SeekOrigin origin, uint32_t& newPosition) = 0;
  virtual uint32_t Position() const = 0;
  virtual uint32_t Size() const = 0;
  virtual DosResult GetTime(uint16_t& time, uint16_t& date) = 0;
  // Sets the stamp kept at close, as DOS does for function 5701h.
  virtual DosResult SetTime(uint16_t time, uint16_t date) = 0;
  // Flushes and releases; the handle is gone afterwards whatever the result.
  virtual DosResult Close() = 0;
  // The host file it was opened as (a host-directory drive's file), even
  // when the host has removed that name since; empty for other drives.
  virtual std::string HostPath() const { return {}; }
};

// An ordered snapshot of one directory's entries, in the drive's search order.
// Subdirectories begin with "." and "..". A drive hands out the same snapshot
// while the directory is unchanged.
struct DirListing {
  std::vector<DirEntry> entries;
  uint64_t stamp = 0;  // changes whenever the directory changes
};

class Drive {
 public:
  virtual ~Drive() = default;

  virtual DosResult List(const std::string& directory, std::shared_ptr<const DirListing>& out) = 0;
  // The entry of a file or directory; the root answers as a directory.
  virtual DosResult Lookup(const std::string& path, DirEntry& out) = 0;
  virtual DosResult Open(const std::string& path, uint8_t openMode,
                         std::unique_ptr<OpenFile>& out) = 0;
  // Creates a new file or truncates an existing one (INT 21h 3Ch).
  virtual DosResult Create(const std::string& path, uint8_t attributes,
                           std::unique_ptr<OpenFile>& out) = 0;
  virtual DosResult Remove(const std::string& path) = 0;
  // Both paths on this drive; fails with kAccessDenied when `to` exists.
  virtual DosResult Rename(const std::string& from, const std::string& to) = 0;
  virtual DosResult SetAttributes(const std::string& path, uint8_t attributes) = 0;
  virtual DosResult MakeDirectory(const std::string& path) = 0;
  virtual DosResult RemoveDirectory(const std::string& path) = 0;
  virtual DosResult FreeSpace(DiskSpace& out) = 0;

  virtual bool IsRemote() const = 0;
  virtual bool IsSubst() const = 0;
  virtual bool IsWriteProtected() const = 0;
  // The sector device under an image drive, for the BIOS disk service; null for
  // a host directory.
  virtual SectorDevice* Sectors() { return nullptr; }
  // The host file or folder that a path of a host-directory drive names (a
  // symbolic link's target); empty for other drives and names not there.
  virtual std::string HostPathOf(const std::string& /*path*/) { return {}; }
  // The member of a container that a path of a container drive names, as a
  // `//` string names it; empty for other drives and names not there.
  virtual std::string MemberOf(const std::string& /*path*/) { return {}; }
  // The long name that the directory of an image drive gives a path's last
  // component, as UTF-8; empty for other drives and names without one.
  virtual std::string LongNameOf(const std::string& /*path*/) { return {}; }
  // The drive under any decorator: the machine's own reads go there, so that
  // they never count as opens of the program.
  virtual Drive& Underlying() { return *this; }

  // Each drive keeps its own current directory, normalised ("\" or "\DIR").
  std::string currentDirectory = "\\";
};

}  // namespace machine
