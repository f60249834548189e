#include "machine/video/screen_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "machine/core/cp437.h"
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
  int end = lastColumn;
  const uint8_t* line = cells + row * kColumns * 2;
  while (end >= firstColumn && (line[end * 2] == ' ' || line[end * 2] == 0)) --end;
  int start = firstColumn;
  while (start <= end && (line[start * 2] == ' ' || line[start * 2] == 0)) ++start;
  for (int c = start; c <= end; ++c) cp437::AppendUtf8(out, cp437::ToUnicode(line[c * 2]));
  return out;
}

void WriteFileWhole(const std::string& path, const std::string& content) {
  const std::filesystem::path target(path);
  const std::filesystem::path dir =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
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
  const bool written = WriteAll(f, content) && std::fflush(f) == 0 && fsync(fd) == 0;
  const std::string why = written ? std::string() : Reason();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    unlink(tmpl.c_str());
    throw HostError(host_status::kIoError,
                    "cannot write " + path + ": " + (why.empty() ? Reason() : why));
  }
  // mkstemp makes the file private; a screen file is an ordinary file.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(tmpl.c_str(), 0666 & ~mask);
  if (std::rename(tmpl.c_str(), path.c_str()) != 0) {
    const std::string renameWhy = Reason();
    unlink(tmpl.c_str());
    throw HostError(host_status::kIoError, "cannot write " + path + ": " + renameWhy);
  }
}

ScreenLog::ScreenLog(std::string path) : path_(std::move(path)) {
  std::FILE* f = std::fopen(path_.c_str(), "wb");
  if (!f || std::fclose(f) != 0) {
    throw HostError(host_status::kIoError,
                    "cannot write the screen log " + path_ + ": " + Reason());
  }
}

void ScreenLog::Snapshot(const std::string& screenText, bool force) {
  if (any_ && !force && screenText == last_) return;
  std::string chunk = any_ ? "\f\n" + screenText : screenText;
  std::FILE* f = std::fopen(path_.c_str(), "ab");
  bool ok = f && WriteAll(f, chunk);
  if (f) ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    throw HostError(host_status::kIoError,
                    "cannot write the screen log " + path_ + ": " + Reason());
  }
  last_ = screenText;
  any_ = true;
}

}  // namespace machine
