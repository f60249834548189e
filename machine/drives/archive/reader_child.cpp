#include "machine/drives/archive/reader_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "machine/drives/archive/archive_reader.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTRUM_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KESTRUM_ASAN 1
#endif

namespace machine::archive {

ReaderChildSettings& ReaderChild() {
  static ReaderChildSettings settings;
  return settings;
}

namespace {

// What the child writes, record by record: a tag, the length of what
// follows, then that. The parent takes only whole records.
enum Tag : uint8_t { kFormat = 'F', kMember = 'M', kEnd = 'E' };
enum DataKind : uint8_t { kNoData = 0, kBytes = 1, kSameAs = 2 };

class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  void U8(uint8_t v) { buffer_.push_back(v); }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) buffer_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Str(const std::string& s) {
    U64(s.size());
    buffer_.insert(buffer_.end(), s.begin(), s.end());
  }
  // The record: its head and fields, then `tail` bytes written as they lie.
  bool Record(Tag tag, const uint8_t* tail = nullptr, size_t tailBytes = 0) {
    std::vector<uint8_t> head;
    head.push_back(tag);
    const uint64_t length = buffer_.size() + tailBytes;
    for (int i = 0; i < 8; ++i) head.push_back(static_cast<uint8_t>(length >> (8 * i)));
    const bool ok = All(head.data(), head.size()) && All(buffer_.data(), buffer_.size()) &&
                    All(tail, tailBytes);
    buffer_.clear();
    return ok;
  }

 private:
  bool All(const uint8_t* p, size_t n) {
    while (n > 0) {
      const ssize_t w = ::write(fd_, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      p += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  int fd_;
  std::vector<uint8_t> buffer_;
};

// Fields of one record body, within its length.
class Fields {
 public:
  Fields(const uint8_t* p, uint64_t n) : p_(p), end_(p + n) {}
  bool U8(uint8_t& v) {
    if (end_ - p_ < 1) return false;
    v = *p_++;
    return true;
  }
  bool U64(uint64_t& v) {
    if (end_ - p_ < 8) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v |= uint64_t{p_[i]} << (8 * i);
    p_ += 8;
    return true;
  }
  bool Str(std::string& s) {
    uint64_t n = 0;
    if (!U64(n) || n > static_cast<uint64_t>(end_ - p_)) return false;
    s.assign(reinterpret_cast<const char*>(p_), static_cast<size_t>(n));
    p_ += n;
    return true;
  }
  uint64_t Left() const { return static_cast<uint64_t>(end_ - p_); }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Hands each member on once it is added; a hard link's bytes by the index of
// the member it shares them with.
class Handover {
 public:
  explicit Handover(int fd) : out_(fd) {}
  void operator()(Contents& contents) {
    if (!told_) {
      told_ = true;
      out_.Str(contents.format);
      out_.Str(contents.filter);
      out_.Record(kFormat);
      Fault();
    }
    // What is handed on is not kept here: the child holds one member at a time.
    for (; sent_ < contents.members.size(); ++sent_) {
      Send(contents.members[sent_]);
      contents.members[sent_].data.reset();
    }
  }
  void End(std::optional<Contents>& contents, const std::string& why) {
    if (contents) (*this)(*contents);
    out_.U8(contents ? 1 : 0);
    out_.Str(contents ? contents->damage : why);
    out_.Str(contents ? contents->format : "");
    out_.Record(kEnd);
  }

 private:
  static void Fault() {
    switch (ReaderChild().fault) {
      case ReaderChildSettings::Fault::kNone:
        return;
      case ReaderChildSettings::Fault::kCrash:
        ::raise(SIGSEGV);
        return;
      case ReaderChildSettings::Fault::kHang:
        for (;;) ::pause();
    }
  }
  void Send(const Member& m) {
    out_.Str(m.name);
    out_.U8(m.directory ? 1 : 0);
    out_.U64(static_cast<uint64_t>(m.mtime));
    out_.U64(m.size);
    out_.U8(m.setAside ? 1 : 0);
    out_.Str(m.problem);
    if (m.linkOf >= 0) {
      out_.U8(kSameAs);
      out_.U64(static_cast<uint64_t>(m.linkOf));
      out_.Record(kMember);
    } else if (!m.data) {
      out_.U8(kNoData);
      out_.Record(kMember);
    } else {
      out_.U8(kBytes);
      out_.U64(m.data->size());
      out_.Record(kMember, m.data->data(), m.data->size());
    }
  }
  Writer out_;
  bool told_ = false;
  size_t sent_ = 0;
};

uint64_t AddressSpaceNow() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0;
  const int got = std::fscanf(f, "%llu", &pages);
  std::fclose(f);
  return got == 1 ? pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

[[noreturn]] void RunChild(int fd, const Source& source, const UnpackLimits& limits,
                           const ReadOptions& options, uint64_t addressSpace) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A crash ends the child by its signal, the sanitizers' handlers aside,
  // and leaves no core file in the user's folder.
  for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGALRM, SIGXCPU, SIGINT, SIGTERM,
                        SIGHUP, SIGPIPE}) {
    ::signal(sig, SIG_DFL);
  }
  sigset_t all;
  sigemptyset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  const unsigned deadline = ReaderChild().deadlineSeconds;
  const rlimit cpu{deadline, deadline + 5};
  ::setrlimit(RLIMIT_CPU, &cpu);
#ifndef KESTRUM_ASAN
  // What the parent had, the members up to the limits, and room for the
  // library's own work. (The address sanitizer reserves far more.)
  if (addressSpace > 0) {
    const uint64_t room =
        addressSpace + limits.totalBytes + limits.memberBytes + (uint64_t{1} << 30);
    const rlimit as{room, room};
    ::setrlimit(RLIMIT_AS, &as);
  }
#else
  (void)addressSpace;
#endif
  ::alarm(deadline);
  Handover handover(fd);
  try {
    std::string why;
    std::optional<Contents> contents =
        ReadArchiveHere(source, limits, why, options, std::ref(handover));
    handover.End(contents, why);
  } catch (const std::bad_alloc&) {
    ::_exit(3);
  } catch (...) {
    ::_exit(4);
  }
  ::_exit(0);
}

std::string Ended(int status, size_t members) {
  std::string why;
  const unsigned deadline = ReaderChild().deadlineSeconds;
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    if (sig == SIGALRM) {
      why = "the archive reader took longer than " + std::to_string(deadline) + " s on it";
    } else if (sig == SIGXCPU) {
      why = "the archive reader used more than " + std::to_string(deadline) +
            " s of processor time on it";
    } else if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP || sig == SIGKILL) {
      why = "the archive reader was stopped (signal " + std::to_string(sig) + ")";
    } else {
      why = "the archive reader crashed on it (signal " + std::to_string(sig) + ")";
    }
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
    why = "the archive reader ran out of memory on it";
  } else {
    why = "the archive reader stopped without finishing (status " +
          std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
  }
  if (members > 0) {
    why += " after " + std::to_string(members) + (members == 1 ? " member" : " members") +
           "; the rest are not read";
  }
  return why;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The memory file's records one by one, each let go of once it is read: the
// bytes are never both in the file and in the members for long.
class Records {
 public:
  Records(int fd, uint64_t size) : fd_(fd), size_(size) {}
  // The next whole record; false at the end or at a cut one.
  bool Next(uint8_t& tag, std::vector<uint8_t>& body) {
    uint8_t head[9];
    if (size_ - at_ < sizeof head || !Read(head, sizeof head, at_)) return false;
    uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length |= uint64_t{head[1 + i]} << (8 * i);
    if (length > size_ - at_ - sizeof head) return false;
    body.resize(static_cast<size_t>(length));
    if (!Read(body.data(), body.size(), at_ + sizeof head)) return false;
    ::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(at_),
                static_cast<off_t>(sizeof head + length));
    at_ += sizeof head + length;
    tag = head[0];
    return true;
  }

 private:
  bool Read(uint8_t* p, size_t n, uint64_t at) {
    while (n > 0) {
      const ssize_t r = ::pread(fd_, p, n, static_cast<off_t>(at));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      p += r;
      n -= static_cast<size_t>(r);
      at += static_cast<uint64_t>(r);
    }
    return true;
  }
  int fd_;
  uint64_t size_;
  uint64_t at_ = 0;
};

bool ParseMember(std::vector<uint8_t>&& body, Contents& contents) {
  Fields f(body.data(), body.size());
  Member m;
  uint8_t directory = 0, setAside = 0, kind = 0;
  uint64_t mtime = 0;
  if (!f.Str(m.name) || !f.U8(directory) || !f.U64(mtime) || !f.U64(m.size) || !f.U8(setAside) ||
      !f.Str(m.problem) || !f.U8(kind)) {
    return false;
  }
  m.directory = directory != 0;
  m.setAside = setAside != 0;
  m.mtime = static_cast<int64_t>(mtime);
  uint64_t n = 0;
  if (kind == kBytes) {
    // The bytes are the rest of the record: the record becomes them.
    if (!f.U64(n) || n != f.Left()) return false;
    body.erase(body.begin(), body.end() - static_cast<ptrdiff_t>(n));
    m.data = std::make_shared<std::vector<uint8_t>>(std::move(body));
  } else if (kind == kSameAs) {
    if (!f.U64(n) || n >= contents.members.size()) return false;
    m.data = contents.members[static_cast<size_t>(n)].data;
    m.linkOf = static_cast<int>(n);
  }
  contents.members.push_back(std::move(m));
  return true;
}

}  // namespace

std::optional<Contents> ReadArchive(const Source& source, const UnpackLimits& limits,
                                    std::string& why, const ReadOptions& options) {
  Fd memory(::memfd_create("kestrum-archive", MFD_CLOEXEC));
  if (memory.get() < 0) {
    why = std::string("cannot make the reader's memory file: ") + std::strerror(errno);
    return std::nullopt;
  }
  const uint64_t addressSpace = AddressSpaceNow();
  // The parent may have other threads (a batch reads an archive's members
  // on several); the child keeps to the library and the allocator, which the
  // C library makes safe after a fork, and its deadline bounds it.
  // One fork at a time: readers started from several threads at once were
  // seen to leave a child waiting for ever on a lock another fork held.
  static std::mutex forking;
  pid_t pid = -1;
  {
    const std::lock_guard<std::mutex> one(forking);
    std::fflush(nullptr);
    pid = ::fork();
  }
  if (pid < 0) {
    why = std::string("cannot start the archive reader: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (pid == 0) RunChild(memory.get(), source, limits, options, addressSpace);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      why = std::string("lost the archive reader: ") + std::strerror(errno);
      return std::nullopt;
    }
  }

  struct stat st {};
  if (::fstat(memory.get(), &st) != 0) {
    why = std::string("cannot read the reader's memory file: ") + std::strerror(errno);
    return std::nullopt;
  }
  Records records(memory.get(), static_cast<uint64_t>(st.st_size));
  Contents contents;
  bool told = false;
  uint8_t tag = 0;
  std::vector<uint8_t> body;
  while (records.Next(tag, body)) {
    Fields f(body.data(), body.size());
    if (tag == kFormat) {
      told = f.Str(contents.format) && f.Str(contents.filter);
    } else if (tag == kMember) {
      if (!ParseMember(std::move(body), contents)) break;
      body = {};
    } else if (tag == kEnd) {
      uint8_t ok = 0;
      std::string text, format;
      if (!f.U8(ok) || !f.Str(text) || !f.Str(format)) break;
      if (!ok) {
        why = text;
        return std::nullopt;
      }
      contents.damage = text;
      if (contents.format.empty()) contents.format = format;
      if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return contents;
      break;
    }
  }
  // The child died part way: what it handed on stands, the rest is not read.
  if (!told) contents.format = "archive";
  contents.damage = Ended(status, contents.members.size());
  return contents;
}

}  // namespace machine::archive
