/*
 * Renders the 80x25 text screen as UTF-8 or hexadecimal lines and writes such content to files.
 * Cells are two bytes each, character first and attribute second. WriteFileWhole looks at what the
 * path names and either replaces a file through a temporary one and a rename, or writes straight
 * into the target. ScreenLog instead appends, reopening its file for each snapshot it writes and
 * remembering the last text to skip repeats.
 */
#include "machine/video/screen_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "machine/core/cp437.h"
#include "machine/core/file_metadata.h"
#include "machine/core/host_error.h"

namespace machine {

namespace {

constexpr int kColumns = 80, kRows = 25;

std::string Reason() {
  return std::strerror(errno);
}

// Writes all of `content` to an open stream; false on any short write.
bool WriteAll(std::FILE* f, const std::string& content) {
  return std::fwrite(content.data(), 1, content.size(), f) == content.size();
}

}  // namespace

std::string ScreenTextOf(const uint8_t* cells) {
  std::string out;
  // A code page 437 character needs at most three bytes in UTF-8, so 25 * (80 * 3 + 1) = 6025
  // bytes hold the whole screen.
  out.reserve(kRows * (kColumns * 3 + 1));
  for (int i = 0; i < kRows * kColumns; ++i) {
    cp437::AppendUtf8(out, cp437::ToUnicode(cells[i * 2]));
    if (i % kColumns == kColumns - 1) out.push_back('\n');
  }
  return out;
}

std::string ScreenAttrsOf(const uint8_t* cells) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(kRows * (kColumns * 2 + 1));
  for (int i = 0; i < kRows * kColumns; ++i) {
    const uint8_t attr = cells[i * 2 + 1];
    out.push_back(kHex[attr >> 4]);
    out.push_back(kHex[attr & 0x0F]);
    if (i % kColumns == kColumns - 1) out.push_back('\n');
  }
  return out;
}

std::string RowText(const uint8_t* cells, int row, int firstColumn, int lastColumn) {
  std::string out;
  // Both column bounds are inclusive. Blanks are cut at both ends, and on a row of blanks end
  // stops at firstColumn - 1, so the scan from the left and the copy do nothing and the result is
  // empty.
  int end = lastColumn;
  const uint8_t* line = cells + row * kColumns * 2;
  while (end >= firstColumn && (line[end * 2] == ' ' || line[end * 2] == 0)) --end;
  int start = firstColumn;
  while (start <= end && (line[start * 2] == ' ' || line[start * 2] == 0)) ++start;
  for (int c = start; c <= end; ++c) cp437::AppendUtf8(out, cp437::ToUnicode(line[c * 2]));
  return out;
}

namespace {

// A terminal, a pipe or a device (/dev/stdout, /dev/null, a shell's >(...))
// has nothing to replace: it is written as it is.
void WriteInPlace(const std::string& path, const std::string& content, int extraFlags = 0) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | extraFlags, 0666);
  if (fd < 0) throw HostError(host_status::kIoError, "cannot write " + path + ": " + Reason());
  size_t done = 0;
  // A pipe or terminal may take only part of the bytes, so each pass goes on from done; a call
  // interrupted by a signal is simply repeated.
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Fetched before close, which may change errno.
      const std::string why = n < 0 ? Reason() : "short write";
      ::close(fd);
      throw HostError(host_status::kIoError, "cannot write " + path + ": " + why);
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

void ReplaceWhole(const std::string& path, const std::string& content) {
  const std::filesystem::path target(path);
  const std::filesystem::path dir =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // The temporary file shares the target's directory because rename cannot cross file systems.
  // mkstemp fills in the six X's within tmpl, which afterwards holds the real name.
  std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(tmpl.data());
  if (fd < 0) throw HostError(host_status::kIoError, "cannot write " + path + ": " + Reason());
  std::FILE* f = fdopen(fd, "wb");
  if (!f) {
    const std::string why = Reason();
    close(fd);
    unlink(tmpl.c_str());
    throw HostError(host_status::kIoError, "cannot write " + path + ": " + why);
  }
  // fflush hands the stream's buffer to the kernel before fsync sends it to disk, so the rename
  // below comes only after the content is stored.
  const bool written = WriteAll(f, content) && std::fflush(f) == 0 && fsync(fd) == 0;
  const std::string why = written ? std::string() : Reason();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    unlink(tmpl.c_str());
    throw HostError(host_status::kIoError,
                    "cannot write " + path + ": " + (why.empty() ? Reason() : why));
  }
  // mkstemp makes the file private; a screen file is an ordinary file, and
  // one that is replaced keeps its owner, ACL, extended attributes and
  // permissions. When the new file cannot be given them all, the old one is
  // written in place instead.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) {
    const int was = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int now = ::open(tmpl.c_str(), O_RDWR | O_CLOEXEC);
    std::string carryWhy;
    const bool carried = was >= 0 && now >= 0 && CarryFileMetadata(was, old, now, carryWhy);
    if (was >= 0) ::close(was);
    if (now >= 0) ::close(now);
    if (!carried) {
      unlink(tmpl.c_str());
      return WriteInPlace(path, content, O_TRUNC);
    }
  } else {
    // umask can only be read by setting it, so it is put back at once; a mask of 022 gives the new
    // file mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(tmpl.c_str(), 0666 & ~mask);
  }
  if (std::rename(tmpl.c_str(), path.c_str()) != 0) {
    const std::string renameWhy = Reason();
    unlink(tmpl.c_str());
    throw HostError(host_status::kIoError, "cannot write " + path + ": " + renameWhy);
  }
}

}  // namespace

void WriteFileWhole(const std::string& path, const std::string& content) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return WriteInPlace(path, content);
    // A symbolic link stays; the file it leads to is replaced.
    std::error_code ec;
    // rename would replace the link itself, so the link is resolved first.
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (!ec) return ReplaceWhole(real.string(), content);
  } else if (struct stat link{}; ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // A link to a file yet to be made: made where the link leads.
    return WriteInPlace(path, content, O_CREAT | O_TRUNC);
  }
  ReplaceWhole(path, content);
}

ScreenLog::ScreenLog(std::string path) : path_(std::move(path)) {
  std::FILE* f = std::fopen(path_.c_str(), "wb");
  if (!f || std::fclose(f) != 0) {
    throw HostError(host_status::kIoError,
                    "cannot write the screen log " + path_ + ": " + Reason());
  }
}

void ScreenLog::Snapshot(const std::string& screenText, bool force) {
  // any_ lets the first snapshot through even when its text is empty and so equals the initial
  // last_. After a failure even force writes nothing.
  if (failed_ || (any_ && !force && screenText == last_)) return;
  std::string chunk = any_ ? "\f\n" + screenText : screenText;
  std::FILE* f = std::fopen(path_.c_str(), "ab");
  bool ok = f && WriteAll(f, chunk);
  // fclose flushes the buffer, so a full disk may show only here; it stands first in the
  // expression so that the stream is closed after a failed write too.
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    failed_ = true;
    throw HostError(host_status::kIoError,
                    "cannot write the screen log " + path_ + ": " + Reason());
  }
  last_ = screenText;
  any_ = true;
}

}  // namespace machine
