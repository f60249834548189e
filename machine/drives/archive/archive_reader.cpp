/*
 * Feeds an archive to libarchive, from a descriptor through the Fd callbacks or from memory, and
 * walks its headers once, in order. Each entry listed becomes a Member whose index is its place in
 * contents.members; the filters, the hand-over and hard links all rely on that index. A member's
 * bytes are gathered chunk by chunk under the per-member and total limits, then kept, handed to
 * the caller or dropped. A failure at the first header gives no result, while a later one ends the
 * walk with `damage` set and the earlier members kept.
 */
#include "machine/drives/archive/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace machine::archive {

namespace {

// The library turns names into the calling thread's locale: under UTF-8 the
// names come out as UTF-8 whatever locale the process runs in.
class Utf8Names {
 public:
  // When the locale cannot be made, utf8_ is null and the thread's locale is left as it was.
  Utf8Names() : utf8_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (utf8_) before_ = ::uselocale(utf8_);
  }
  // The thread must be back on its former locale before this one is freed, as it may not use a
  // freed locale.
  ~Utf8Names() {
    if (!utf8_) return;
    ::uselocale(before_);
    ::freelocale(utf8_);
  }
  // A copy would free the same locale twice.
  Utf8Names(const Utf8Names&) = delete;
  Utf8Names& operator=(const Utf8Names&) = delete;

 private:
  locale_t utf8_;
  locale_t before_ = LC_GLOBAL_LOCALE;
};

struct Archive {
  ::archive* a = ::archive_read_new();
  ~Archive() {
    if (a) ::archive_read_free(a);
  }
};

// Positioned reads from a host file: the descriptor's offset is never moved.
struct FdReader {
  int fd = -1;
  int64_t offset = 0;
  int64_t size = 0;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t{64} << 10);
};

// Hands out the reader's own buffer, which holds good until the next call. A signal restarts the
// read; 0 at the end of the file is the library's sign for the end of the data.
la_ssize_t FdRead(::archive* a, void* data, const void** out) {
  FdReader& r = *static_cast<FdReader*>(data);
  for (;;) {
    const ssize_t n = ::pread(r.fd, r.buffer.data(), r.buffer.size(), r.offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::archive_set_error(a, errno, "%s", std::strerror(errno));
      return -1;
    }
    r.offset += n;
    *out = r.buffer.data();
    return n;
  }
}

// A target before the start is refused: with size 1000, SEEK_END and -22 give 978, but -1001
// fails. A target past the end is allowed, and FdRead then returns 0.
la_int64_t FdSeek(::archive*, void* data, la_int64_t offset, int whence) {
  FdReader& r = *static_cast<FdReader*>(data);
  const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r.offset : r.size;
  if (offset < -base) return ARCHIVE_FATAL;
  r.offset = base + offset;
  return r.offset;
}

// Skips no further than the end and returns what was really skipped: at offset 900 of 1000, a
// request for 300 moves 100.
la_int64_t FdSkip(::archive*, void* data, la_int64_t request) {
  FdReader& r = *static_cast<FdReader*>(data);
  const int64_t left = r.size > r.offset ? r.size - r.offset : 0;
  const int64_t n = request < left ? request : left;
  r.offset += n;
  return n;
}

// The compressions of single files and tar archives that the library decodes
// in its own code as Debian builds it; none that would start an outside
// program (lrzip, lzop, grzip) on hostile bytes.
void SupportFilters(::archive* a) {
  archive_read_support_filter_gzip(a);
  archive_read_support_filter_bzip2(a);
  archive_read_support_filter_xz(a);
  archive_read_support_filter_lzma(a);
  archive_read_support_filter_lzip(a);
  archive_read_support_filter_compress(a);
}

std::string FormatName(::archive* a) {
  // The mask drops the variant bits, so that the tar dialects, for example, all give "tar".
  switch (::archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP:
      return "zip";
    case ARCHIVE_FORMAT_7ZIP:
      return "7z";
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
      return "rar";
    case ARCHIVE_FORMAT_LHA:
      return "lha";
    case ARCHIVE_FORMAT_CAB:
      return "cab";
    case ARCHIVE_FORMAT_TAR:
      return "tar";
    case ARCHIVE_FORMAT_ISO9660:
      return "iso9660";
    case ARCHIVE_FORMAT_CPIO:
      return "cpio";
    case ARCHIVE_FORMAT_RAW:
      return "compressed";
  }
  return "archive";
}

std::string Error(::archive* a) {
  const char* text = ::archive_error_string(a);
  return text && *text ? text : "unreadable";
}

std::string Bytes(uint64_t n) {
  return std::to_string(n) + " bytes";
}

}  // namespace

std::optional<Contents> ReadArchiveHere(const Source& source, const UnpackLimits& limits,
                                        std::string& why, const ReadOptions& options,
                                        const Progress& progress) {
  const Want& want = options.want;
  Utf8Names names;
  Archive ar;
  ::archive* a = ar.a;
  if (!a) {
    why = "out of memory";
    return std::nullopt;
  }
  // This zip reader works from the central directory at the end of the file, so it needs a source
  // that can seek.
  archive_read_support_format_zip_seekable(a);
  archive_read_support_format_7zip(a);
  archive_read_support_format_rar(a);
  archive_read_support_format_rar5(a);
  archive_read_support_format_lha(a);
  archive_read_support_format_cab(a);
  archive_read_support_format_tar(a);
  archive_read_support_format_iso9660(a);
  archive_read_support_format_cpio(a);
  // A single compressed file: the raw format answers anything, so what it
  // gives counts only under a compression filter (checked below).
  archive_read_support_format_raw(a);
  SupportFilters(a);
  // Names that do not say they are UTF-8 are code page 437.
  archive_read_set_options(a,
                           "zip:hdrcharset=CP437,lha:hdrcharset=CP437,rar:hdrcharset=CP437,"
                           "cab:hdrcharset=CP437");

  FdReader reader;
  int opened = ARCHIVE_FATAL;
  if (source.fd >= 0) {
    reader.fd = source.fd;
    reader.size = ::lseek(source.fd, 0, SEEK_END);
    archive_read_set_callback_data(a, &reader);
    archive_read_set_read_callback(a, FdRead);
    archive_read_set_seek_callback(a, FdSeek);
    archive_read_set_skip_callback(a, FdSkip);
    opened = archive_read_open1(a);
  } else {
    opened = archive_read_open_memory(a, source.bytes, source.size);
  }
  // A warning still leaves an archive that can be read.
  if (opened != ARCHIVE_OK && opened != ARCHIVE_WARN) {
    why = Error(a);
    return std::nullopt;
  }

  Contents contents;
  std::unordered_map<std::string, size_t> byName;  // for hard links in tar and cpio
  uint64_t total = 0;
  std::vector<uint8_t> chunk(size_t{64} << 10);
  // The member is in the list before progress is told, and progress may take its bytes, so nothing
  // after a call to add may count on them.
  const auto add = [&](Member&& m) {
    contents.members.push_back(std::move(m));
    if (progress) progress(contents);
  };
  // The format and filter are asked for only after the first header call, as the library settles
  // the format there.
  for (bool first = true;; first = false) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (first) {
      contents.format = FormatName(a);
      // The library's own pass-through stage counts as a filter too, so a plain file has a count
      // of 1 and a gzip-compressed tar has 2.
      if (::archive_filter_count(a) > 1 && ::archive_filter_code(a, 0) != ARCHIVE_FILTER_NONE) {
        contents.filter = ::archive_filter_name(a, 0);
      }
      if (contents.format == "compressed" && contents.filter.empty()) {
        why = "damaged or cut short: the archive's own structure is not there";
        return std::nullopt;
      }
      if (progress) progress(contents);
    }
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      if (first) {
        why = Error(a);
        return std::nullopt;
      }
      contents.damage = "the archive is damaged or cut short after " +
                        std::to_string(contents.members.size()) + " members: " + Error(a);
      break;
    }
    // Tested only once a further header has come: with a limit of 3, an archive of exactly 3
    // members is complete, and a fourth header sets the damage.
    if (contents.members.size() >= limits.members) {
      contents.damage = "the archive lists more than " + std::to_string(limits.members) +
                        " members; the rest are not read";
      break;
    }
    Member m;
    const char* name = archive_entry_pathname(entry);
    m.name = name ? name : "";
    m.mtime = archive_entry_mtime_is_set(entry) ? archive_entry_mtime(entry) : 0;
    const mode_t type = archive_entry_filetype(entry);
    if (const char* link = archive_entry_hardlink(entry); link && *link) {
      // A hard link holds no bytes of its own: they are its target's.
      if (const auto it = byName.find(link); it != byName.end()) {
        m.data = contents.members[it->second].data;
        m.problem = contents.members[it->second].problem;
        m.linkOf = static_cast<int>(it->second);
        byName[m.name] = contents.members.size();
        add(std::move(m));
      }
      continue;
    }
    if (type == AE_IFDIR) {
      m.directory = true;
      add(std::move(m));
      continue;
    }
    if (type != AE_IFREG) continue;  // links, devices and pipes hold no file
    // The one file of a compressed file is always read: it is what the file is.
    const bool wanted =
        contents.format == "compressed" ||
        ((!want || want(m.name)) && (!options.read || options.read(contents.members.size())));
    // Recorded for members whose bytes are not read as well.
    if (archive_entry_size_is_set(entry)) {
      m.size = static_cast<uint64_t>(archive_entry_size(entry));
    }
    bool stopped = false;
    // These two problems are noted even for members nobody wants. An unwanted member without them
    // ends up with null data and an empty problem.
    if (archive_entry_is_encrypted(entry)) {
      m.problem = "encrypted: not scanned";
    } else if (archive_entry_size_is_set(entry) &&
               static_cast<uint64_t>(archive_entry_size(entry)) > limits.memberBytes) {
      m.problem = "larger than the unpack limit (" + Bytes(limits.memberBytes) +
                  ", unpack_member_limit): not scanned";
    } else if (wanted) {
      auto data = std::make_shared<std::vector<uint8_t>>();
      // The declared size is within memberBytes here, so a false header cannot ask for more than
      // that limit. With headBytes set, most of the space could go unused.
      if (options.headBytes == 0 && archive_entry_size_is_set(entry) &&
          archive_entry_size(entry) > 0) {
        data->reserve(static_cast<size_t>(archive_entry_size(entry)));
      }
      // True once setAside has been asked or need not be; it is asked at most once for each
      // member.
      bool sifted = !options.setAside || contents.format == "compressed";
      for (;;) {
        if (!sifted && data->size() >= kHeadBytes) {
          sifted = true;
          // It is given all the bytes so far, which can be more than kHeadBytes as a chunk is
          // 65536 bytes.
          if (options.setAside(data->data(), data->size())) {
            m.setAside = true;
            break;
          }
        }
        if (options.headBytes > 0 && data->size() >= options.headBytes) {
          data->resize(options.headBytes);
          break;
        }
        const la_ssize_t n = archive_read_data(a, chunk.data(), chunk.size());
        if (n == 0) {
          // A member that ended before kHeadBytes is judged here by all its bytes.
          if (!sifted && options.setAside(data->data(), data->size())) m.setAside = true;
          break;
        }
        if (n < 0) {
          m.problem = "cannot be unpacked: " + Error(a);
          break;
        }
        const uint64_t got = static_cast<uint64_t>(n);
        // Tested before the bytes are added, since a declared size may be absent or too low. With
        // a limit of 100000, a second chunk of 65536 would make 131072, so it is refused and the
        // member dropped.
        if (data->size() + got > limits.memberBytes) {
          m.problem = "unpacks to more than the unpack limit (" + Bytes(limits.memberBytes) +
                      ", unpack_member_limit): not scanned";
          break;
        }
        // The total counts bytes still held; those taken or dropped are subtracted again below.
        if (total + got > limits.totalBytes) {
          m.problem = "the archive unpacks to more than its limit (" + Bytes(limits.totalBytes) +
                      ", unpack_total_limit): not scanned";
          break;
        }
        total += got;
        data->insert(data->end(), chunk.data(), chunk.data() + n);
      }
      if (!archive_entry_size_is_set(entry) && options.headBytes == 0) m.size = data->size();
      // Noted before `take` runs, as it may move the bytes out and leave the vector empty.
      const uint64_t read = data->size();
      if (m.problem.empty() && !m.setAside && options.take &&
          options.take(contents.members.size(), m.name, *data, stopped)) {
        total -= std::min<uint64_t>(total, read);
      } else if (m.problem.empty() && !m.setAside) {
        m.data = std::move(data);
      } else {
        // A problem or a set-aside drops the partial bytes, so they leave the total.
        total -= std::min<uint64_t>(total, data->size());
      }
    }
    // The name and the problem text must be read before add, which moves the member away.
    byName[m.name] = contents.members.size();
    // The problem's wording is the signal here: if the message above lost "unpack_total_limit",
    // the walk would go on past the total limit.
    const bool overTotal = m.problem.find("unpack_total_limit") != std::string::npos;
    add(std::move(m));
    if (overTotal) {
      contents.damage = "the archive unpacks to more than its limit (" + Bytes(limits.totalBytes) +
                        ", unpack_total_limit); the members after " + contents.members.back().name +
                        " are not read";
      break;
    }
    // The member wanted is read: the rest of the archive is not looked at.
    if (want && wanted) break;
    // Set by `take`; the member it was shown is already in the list.
    if (stopped) break;
  }
  // Still empty only when the archive ended before its first entry.
  if (contents.format.empty()) contents.format = FormatName(a);
  return contents;
}

}  // namespace machine::archive
