#pragma once
// The archive library's adapter: an archive (zip, 7z, rar, lha/lzh, cab, tar
// and its compressions, ISO 9660), or a single gzip, xz or bzip2 file, read
// once from its start, its members' bytes into memory within the limits.
// The only file that talks to the library; ReadArchive runs it in a child
// process (reader_child.cpp), as the library may crash on hostile bytes.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/drives/archive/unpack_limits.h"

namespace machine::archive {

struct Member {
  std::string name;  // UTF-8 as the archive names it (code page 437 unless it says UTF-8)
  bool directory = false;
  int64_t mtime = 0;  // seconds since 1970, UTC
  // The member's bytes; null when they were not read (not wanted, or a problem).
  std::shared_ptr<const std::vector<uint8_t>> data;
  std::string problem;    // why the bytes are not there: encrypted, over a limit, damaged
  uint64_t size = 0;      // its size as the archive declares it, else as read
  bool setAside = false;  // ReadOptions::setAside took it: its bytes were not kept
  int linkOf = -1;        // a hard link: the index of the member whose bytes it shares
};

struct Contents {
  std::string format;  // "zip", "7z", "rar", "lha", "cab", "tar", "iso9660", "cpio", or
                       // "compressed" for a single compressed file
  std::string filter;  // the compression of the whole file ("gzip", "xz", ...); empty for none
  std::vector<Member> members;
  // Set when the archive could not be read to its end (cut short, damaged, too
  // many members, the total limit): the members listed are those before it.
  std::string damage;
};

// Where the archive's bytes are: an open host file (read from offset 0 by
// positioned reads, never moved), or bytes in memory that outlive the call.
struct Source {
  int fd = -1;
  const uint8_t* bytes = nullptr;
  size_t size = 0;
};

// Which member to read: the ones before it are listed with their bytes
// skipped, and reading stops once it is read. The file inside a single
// compressed file is read whatever it says.
using Want = std::function<bool(const std::string& name)>;
// Whether a member, by its first bytes (kHeadBytes, or all of a shorter
// member), is left out: its reading stops there and it is marked set aside.
using SetAside = std::function<bool(const uint8_t* head, size_t bytes)>;

// Hands over a member read whole, by its place in the archive's listing:
// true when the bytes were taken (they are then not kept, and count no more
// to the total limit). `stop` set: the archive is read no further.
using Take = std::function<bool(size_t index, const std::string& name, std::vector<uint8_t>& bytes,
                                bool& stop)>;

inline constexpr size_t kHeadBytes = 0x8800;

struct ReadOptions {
  Want want;
  // Not 0: only the first `headBytes` of each member are read and kept.
  size_t headBytes = 0;
  SetAside setAside;
  Take take;
  // Not null: the members at the places it refuses are listed, their bytes skipped.
  std::function<bool(size_t index)> read;
};

// Nothing (and `why`) when the bytes are no archive the library reads. Read
// in a child process: when the library crashes, runs out of time or memory
// there, the members read before are kept and `damage` says what happened.
std::optional<Contents> ReadArchive(const Source& source, const UnpackLimits& limits,
                                    std::string& why, const ReadOptions& options = {});

// Told once the format is known and after each member is added; it may take
// the bytes of the members told (the reader keeps no other reference to them).
using Progress = std::function<void(Contents&)>;

// The same read in this process, with the library's own code: a crash there
// is this process's. For the reader child.
std::optional<Contents> ReadArchiveHere(const Source& source, const UnpackLimits& limits,
                                        std::string& why, const ReadOptions& options = {},
                                        const Progress& progress = nullptr);

}  // namespace machine::archive
