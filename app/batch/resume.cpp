/*
 * Takes up the findings file of a stopped batch in two passes. The first parses the lines and
 * notes the items that have a final item record; the second keeps the lines of those items and
 * counts the rest as dropped. One pass would not do, since an item's own record comes after the
 * records of its runs. Parsing ends before anything is written, so a refused file stays as it was,
 * and kept lines go back byte for byte.
 */
#include "app/batch/resume.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/batch/records.h"

namespace kestrum::batch {

namespace {

using nlohmann::json;

std::runtime_error HostFailure(const std::string& what, const std::string& path) {
  return std::runtime_error("cannot " + what + " " + path + ": " + std::strerror(errno));
}

// An unknown name gives kFailed. The loop needs the values of Result to run from 0 to kResults - 1
// without a gap.
Result ResultNamed(const std::string& name) {
  for (size_t i = 0; i < kResults; ++i) {
    const auto result = static_cast<Result>(i);
    if (name == ResultName(result)) return result;
  }
  return Result::kFailed;
}

long Number(const json& record, const char* key, long otherwise) {
  const auto it = record.find(key);
  return it != record.end() && it->is_number_integer() ? it->get<long>() : otherwise;
}

std::string Text(const json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Writes `lines` to a new file beside `path` and renames it over `path`,
// with the old file's permissions.
void Rewrite(const std::string& path, const std::vector<std::string>& lines) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw HostFailure("look at", path);
  std::string temp = path + ".resume.XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw HostFailure("make a file beside", path);
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  size_t done = 0;
  // mkostemp makes the file for its owner alone. The mask drops the file type bits: 0100644 &
  // 07777 is 0644.
  bool ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the name on an incomplete
  // file.
  ok = ok && ::fsync(fd) == 0;
  const int saved = errno;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    if (ok) errno = saved;
    const std::runtime_error failure = HostFailure("rewrite", path);
    ::unlink(temp.c_str());
    throw failure;
  }
}

}  // namespace

// Goes through the JSON text so that bytes that are not UTF-8 turn into the same U+FFFD as in the
// file; the result can then be looked up in Resumed::done.
std::string ItemField(const std::string& given) {
  return json::parse(JsonString(given)).get<std::string>();
}

Resumed TakeUpFindings(const std::string& path) {
  Resumed out;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return out;
    throw HostFailure("read", path);
  }
  std::stringstream whole;
  whole << in.rdbuf();
  if (in.bad()) throw HostFailure("read", path);
  const std::string text = whole.str();

  struct Line {
    std::string text;
    std::string item;
  };
  std::vector<Line> lines;
  std::vector<json> itemRecords;
  size_t at = 0;
  for (size_t number = 1; at < text.size(); ++number) {
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      // Cut by the stop: the rest of its item is scanned again.
      ++out.droppedLines;
      break;
    }
    Line line{text.substr(at, end - at), {}};
    at = end + 1;
    // Without exceptions, bad JSON gives a value that is no object, so it is refused below, as is
    // an empty line.
    const json record = json::parse(line.text, nullptr, false);
    const auto item = record.is_object() ? record.find("item") : record.end();
    if (!record.is_object() || item == record.end() || !item->is_string()) {
      throw ResumeRefused(path + " line " + std::to_string(number) +
                          " is no record of a batch: it cannot be resumed");
    }
    line.item = item->get<std::string>();
    if (Text(record, "type") == "item" && Text(record, "result") != "interrupted") {
      out.done.insert(line.item);
      itemRecords.push_back(record);
    }
    lines.push_back(std::move(line));
  }

  std::vector<std::string> kept;
  for (Line& line : lines) {
    if (out.done.count(line.item)) {
      kept.push_back(std::move(line.text));
    } else {
      ++out.droppedLines;
    }
  }
  // Fields that are absent or of another type fall back: no status gives 2. The elapsed time and
  // the SHA-256 are not read back and keep their defaults.
  for (const json& record : itemRecords) {
    Done d;
    d.item.given = Text(record, "item");
    d.outcome.verdict.result = ResultNamed(Text(record, "result"));
    d.outcome.verdict.why = Text(record, "why");
    d.outcome.verdict.status = static_cast<int>(Number(record, "status", 2));
    d.outcome.infections = Number(record, "infections", 0);
    d.outcome.filesProcessed = Number(record, "files_processed", 0);
    d.outcome.peakRssKb = Number(record, "peak_rss_kb", 0);
    out.earlier.push_back(std::move(d));
  }
  // A cut last line alone also calls for the rewrite, or the next record appended would run on
  // from it.
  if (out.droppedLines > 0) Rewrite(path, kept);
  return out;
}

}  // namespace kestrum::batch
