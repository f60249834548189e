/*
 * Scans the items through child processes, up to `jobs` at a time, driven by one poll loop. Each
 * item under way has a slot that goes through its runs one after another: a child's output is cut
 * into lines, the lines are gathered in `seen`, and once both its pipes have ended the run is
 * judged. After the last run the verdicts are combined and the item record is written. Records of
 * different items can mix in the findings file, but an item's own record follows those of its
 * runs. A stopping signal or a failed write keeps new items from starting and ends the children
 * now going.
 */
#include "app/batch/runner.h"

#include "app/batch/image_digest.h"
#include "app/batch/lanes.h"
#include "app/batch/line_file.h"
#include "app/batch/member_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace kestrum::batch {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kStopping[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Bounds what a talkative child can make the batch hold: the newest lines stay, so after ten lines
// a list has the third to the tenth.
constexpr size_t kErrorLinesKept = 8;
// The poll wakes this often even when no child writes, so that progress ticks and KillAll gets to
// see its grace time run out.
constexpr int kPollMs = 200;
constexpr auto kGrace = std::chrono::seconds(5);

// Global because a signal handler is given no context. It is -1 while no SignalWatch exists, and
// there can be only one at a time.
int gSignalPipe = -1;

// Does only what is allowed in a signal handler. errno is put back because the interrupted code
// may be about to read it; the pipe does not block, so a full one loses the byte instead of
// hanging the process.
void OnStopSignal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  if (gSignalPipe >= 0) (void)!::write(gSignalPipe, &byte, 1);
  errno = saved;
}

// The stopping signals go to a pipe while the run lasts.
class SignalWatch {
 public:
  SignalWatch() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
      throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    // Set before the handlers are installed, so that the first signal already finds the pipe.
    gSignalPipe = fds_[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kStopping); ++i) {
      ::sigaction(kStopping[i], nullptr, &previous_[i]);
      // A signal the batch was started to ignore (nohup) stays ignored.
      if (previous_[i].sa_handler != SIG_IGN) ::sigaction(kStopping[i], &action, nullptr);
    }
  }
  ~SignalWatch() {
    // The old handlers come back before the pipe is closed; otherwise a late signal could write to
    // a closed or reused descriptor.
    for (size_t i = 0; i < std::size(kStopping); ++i)
      ::sigaction(kStopping[i], &previous_[i], nullptr);
    gSignalPipe = -1;
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  int fd() const { return fds_[0]; }
  // Empties the pipe and returns the last signal in it, or 0 when there was none. The loop ends
  // because the read end does not block.
  int Take() const {
    unsigned char byte = 0;
    int sig = 0;
    while (::read(fds_[0], &byte, 1) == 1) sig = byte;
    return sig;
  }

 private:
  int fds_[2] = {-1, -1};
  struct sigaction previous_[std::size(kStopping)] = {};
};

// One item under way, with at most one child at a time. `item` points into the caller's vector,
// and `nextRun` is already one past the run now going.
struct Slot {
  const Item* item = nullptr;
  std::vector<ChildRun> runs;
  size_t nextRun = 0;
  std::vector<Verdict> verdicts;
  ItemOutcome outcome;
  Clock::time_point start;
  std::string lane;  // the folder of the run now going
  // The run now going.
  ChildProcess child;
  // Text read but not yet ended by a line end.
  std::string out, err;
  RunSeen seen;
  // The image's SHA-256, worked out beside its runs.
  std::shared_future<std::string> digest;
  // The hashing thread holds its own reference, so the flag lives as long as the reading does.
  std::shared_ptr<std::atomic<bool>> stopDigest = std::make_shared<std::atomic<bool>>(false);
  // A member of an archive, unpacked for its runs by the archive's feed.
  std::shared_ptr<UnpackedMember> member;
};

bool IsImage(ItemKind kind) {
  return kind == ItemKind::kDiskette || kind == ItemKind::kPartition || kind == ItemKind::kDisk;
}

// Keeps references to the items and settings, so both must outlive it and the items must not move
// while it runs.
class Runner {
 public:
  Runner(const std::vector<Item>& items, const RunnerSettings& settings, Progress& progress)
      : items_(items), settings_(settings), progress_(progress) {}

  RunnerResult Run();

 private:
  void StartItem(const Item& item);
  bool StartRun(Slot& slot);
  void FinishRun(Slot& slot);
  void FinishItem(Slot& slot);
  void Read(Slot& slot, int& fd, std::string& buffer, bool isOut);
  void OutLine(Slot& slot, const std::string& line);
  void ErrLine(Slot& slot, const std::string& line);
  void Write(const std::string& line);
  void KillAll();
  std::shared_ptr<UnpackedMember> Unpacked(const Item& item);
  // The feed of each archive whose member items have started, by host path.
  std::map<std::string, std::unique_ptr<MemberFeed>> feeds_;
  // The SHA-256 of each container whose items have started, by host path.
  std::map<std::string, std::shared_future<std::string>> outerDigests_;

  const std::vector<Item>& items_;
  const RunnerSettings& settings_;
  Progress& progress_;
  std::vector<std::unique_ptr<Slot>> slots_;
  size_t next_ = 0;
  Lanes lanes_{settings_.tempRoot};
  RunnerResult result_;
  // Every record goes straight to the file, whole or not at all.
  LineFile findings_{settings_.findings ? ::fileno(settings_.findings) : -1};
  bool killed_ = false;
  Clock::time_point killedAt_;
};

// After the first failure nothing more is written. The error text is also what Run checks to stop
// the batch.
void Runner::Write(const std::string& line) {
  if (!result_.outputError.empty()) return;
  std::string error;
  if (!findings_.Write(line, error)) result_.outputError = error;
}

void Runner::StartItem(const Item& item) {
  auto slot = std::make_unique<Slot>();
  slot->item = &item;
  slot->start = Clock::now();
  std::string why;
  slot->runs = ChildRuns(item, settings_.child, why);
  // An item without runs gets its record at once and never takes up a place among the slots.
  if (slot->runs.empty()) {
    Verdict v;
    v.result = Result::kRefused;
    v.why = why;
    slot->verdicts.push_back(v);
    FinishItem(*slot);
    return;
  }
  if (IsImage(item.kind) || item.kind == ItemKind::kContainer) {
    // Inside a container, of the outermost file: once for all its items.
    const std::string path = item.outer.empty() ? item.absolute : item.outer;
    auto digest = [path, stop = slot->stopDigest] {
      std::string error;
      return FileSha256(path, error, stop.get());
    };
    if (const auto known = outerDigests_.find(path); known != outerDigests_.end()) {
      slot->digest = known->second;
    } else if (settings_.child.removeAll && item.outer.empty()) {
      // Of the bytes as found, before a run renames anything on the image.
      slot->outcome.sha256 = digest();
    } else {
      // launch::async starts the hashing now; a deferred one would begin only when FinishItem asks
      // for it. It is shared because several items of one container wait for the same result.
      slot->digest = std::async(std::launch::async, digest).share();
      if (!item.outer.empty()) outerDigests_.emplace(path, slot->digest);
    }
  }
  slot->member = Unpacked(item);
  if (slot->member) {
    for (ChildRun& run : slot->runs) {
      for (std::string& arg : run.argv) {
        if (arg.rfind("--drive=", 0) == 0) {
          // Names the descriptor the child will find the unpacked member under, and its format:
          // `--drive=X` becomes `--drive=X,member=N:zip` with N as kInheritedFd. StartRun passes
          // the descriptor itself.
          arg += ",member=" + std::to_string(kInheritedFd) + ":" + item.memberFormat;
        }
      }
    }
  }
  // On false, StartRun has already finished the item, and the slot is freed here.
  if (StartRun(*slot)) slots_.push_back(std::move(slot));
}

// The item's member unpacked by its archive's one pass; null when the item is
// no such member, or its run opens the archive itself.
std::shared_ptr<UnpackedMember> Runner::Unpacked(const Item& item) {
  if (item.member < 0 || item.outer.empty() || item.memberFormat.empty()) return nullptr;
  // Under limits of the user's own, each run reads its member as they say.
  for (const std::string& setting : settings_.child.settings) {
    if (setting.rfind("unpack", 0) == 0) return nullptr;
  }
  auto feed = feeds_.find(item.outer);
  if (feed == feeds_.end()) {
    // Its members in the order their items come.
    std::vector<size_t> members;
    // The subtraction gives the item's index, so `item` must be an element of items_ and not a
    // copy. Only rising member numbers are taken: 0, 2, 2, 5 gives 0, 2, 5.
    for (size_t i = static_cast<size_t>(&item - items_.data()); i < items_.size(); ++i) {
      const Item& other = items_[i];
      if (other.outer == item.outer && other.member >= 0 &&
          (members.empty() || static_cast<size_t>(other.member) > members.back())) {
        members.push_back(static_cast<size_t>(other.member));
      }
    }
    // A few ahead of the runs going: memory stays bounded whatever the
    // archive holds. A zip's members unpack apart, so its readers share the
    // work; in a solid or compressed archive each reader would unpack all.
    const size_t jobs = settings_.jobs > 0 ? settings_.jobs : 1;
    const size_t readers = item.memberFormat == "zip" ? jobs : 1;
    // With 4 jobs the feed is given 6 as its bound, and 4 readers for a zip or 1 for other
    // formats.
    feed = feeds_
               .emplace(item.outer,
                        std::make_unique<MemberFeed>(item.outer, members, jobs + 2, readers))
               .first;
  }
  return feed->second->Take(static_cast<size_t>(item.member), item.memberName);
}

// Starts the slot's next run; false when the item is done with.
bool Runner::StartRun(Slot& slot) {
  while (slot.nextRun < slot.runs.size()) {
    // Moves on before the start is tried, so a run that cannot start leaves a failed verdict and
    // is not tried again.
    const ChildRun& run = slot.runs[slot.nextRun++];
    slot.seen = RunSeen{};
    slot.out.clear();
    slot.err.clear();
    std::string error;
    slot.lane = lanes_.Take(error);
    if (slot.lane.empty()) {
      slot.verdicts.push_back(Verdict{Result::kFailed, error, 2});
      continue;
    }
    const fs::path work = fs::path(slot.lane) / "work";
    const fs::path data = fs::path(slot.lane) / "data";
    try {
      // Each run has its data and temporary files in its own lane, apart from those of the runs
      // beside it.
      slot.child = StartChild(run.argv, work.string(),
                              {{"XDG_DATA_HOME", data.string()}, {"TMPDIR", slot.lane}},
                              slot.member ? slot.member->fd() : -1);
      return true;
    } catch (const std::exception& e) {
      slot.verdicts.push_back(Verdict{Result::kFailed, e.what(), 2});
      lanes_.Give(slot.lane);
    }
  }
  // Reached when no run is left, also when none of them could be started. The caller must not
  // finish the item again.
  FinishItem(slot);
  return false;
}

void Runner::FinishRun(Slot& slot) {
  // A last line without a line end is still in the buffer and counts as a line.
  if (!slot.out.empty()) OutLine(slot, slot.out);
  if (!slot.err.empty()) ErrLine(slot, slot.err);
  slot.out.clear();
  slot.err.clear();
  // The child is waited for before its lane is given back, so that no other run gets a folder
  // still in use. Judge needs both the end and stoppedByBatch, so they are set first.
  slot.seen.end = WaitChild(slot.child.pid);
  slot.seen.stoppedByBatch = killed_;
  slot.child = ChildProcess{};
  lanes_.Give(slot.lane);
  slot.lane.clear();
  slot.verdicts.push_back(Judge(slot.seen));
  // A run that ended before its run record has infections 0, but its finding lines were counted: 0
  // and 3 give 3. Counts add up over the runs, while the memory peak is their maximum.
  slot.outcome.infections += std::max(slot.seen.infections, slot.seen.findings);
  slot.outcome.filesProcessed += slot.seen.filesProcessed;
  slot.outcome.peakRssKb = std::max(slot.outcome.peakRssKb, slot.seen.end.peakRssKb);
}

void Runner::FinishItem(Slot& slot) {
  slot.member.reset();
  // Waits until the hashing is done.
  if (slot.digest.valid()) slot.outcome.sha256 = slot.digest.get();
  slot.outcome.verdict = Combine(slot.verdicts);
  // Must come after Combine, since it may change the combined verdict.
  JudgeUnopenedImages(*slot.item, slot.outcome);
  slot.outcome.elapsed = std::chrono::duration<double>(Clock::now() - slot.start).count();
  // Written last because a resumed batch takes an item with this record as done and keeps its
  // lines.
  Write(ItemRecord(*slot.item, slot.outcome));
  progress_.ItemDone(*slot.item, slot.outcome);
  result_.done.push_back(Done{*slot.item, slot.outcome});
}

void Runner::OutLine(Slot& slot, const std::string& line) {
  if (line.empty()) return;
  const ChildLine read = ReadChildLine(line, slot.item->given);
  if (!read.record) {
    // Only the first such line is kept, for the verdict; it does not go to the findings file.
    if (slot.seen.unreadable.empty()) slot.seen.unreadable = line;
    return;
  }
  Write(read.tagged);
  if (read.finding) {
    ++slot.seen.findings;
    progress_.MoreInfections(1);
  }
  if (read.run) {
    slot.seen.runRecord = true;
    slot.seen.infections = read.infections;
    slot.seen.filesProcessed = read.filesProcessed;
    slot.seen.messages = read.messages;
    slot.seen.stoppedSignal = read.signal;
    // Should a run write more than one run record, the first damage and the first thing not
    // scanned stay, while the counts are those of the last.
    if (slot.seen.imageDamage.empty()) slot.seen.imageDamage = read.imageDamage;
    if (slot.seen.notScanned.empty()) slot.seen.notScanned = read.notScanned;
  }
}

void Runner::ErrLine(Slot& slot, const std::string& line) {
  static const std::string kScreen = "kestrum: screen: ";
  if (line.compare(0, kScreen.size(), kScreen) == 0) {
    slot.seen.screenLines.push_back(line);
    if (slot.seen.screenLines.size() > kErrorLinesKept) {
      slot.seen.screenLines.erase(slot.seen.screenLines.begin());
    }
    return;
  }
  if (line.empty()) return;
  slot.seen.errorLines.push_back(line);
  if (slot.seen.errorLines.size() > kErrorLinesKept) {
    slot.seen.errorLines.erase(slot.seen.errorLines.begin());
  }
}

void Runner::Read(Slot& slot, int& fd, std::string& buffer, bool isOut) {
  char chunk[65536];
  // One read for each wake, so that a child with much output does not hold up the others.
  const ssize_t n = ::read(fd, chunk, sizeof chunk);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    ::close(fd);
    // `fd` is the slot's own field; -1 tells Run that this stream has ended.
    fd = -1;
    return;
  }
  buffer.append(chunk, static_cast<size_t>(n));
  size_t start = 0;
  // Hands on whole lines and keeps the rest: `ab` line end `cd` gives `ab`, and `cd` waits for the
  // next chunk.
  for (size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = buffer.substr(start, end - start);
    if (isOut) {
      OutLine(slot, line);
    } else {
      ErrLine(slot, line);
    }
  }
  buffer.erase(0, start);
}

// Ends the children now going: SIGTERM first, SIGKILL for those still there
// a few seconds later.
void Runner::KillAll() {
  // Run calls this on each pass while stopping. The first call sends SIGTERM, calls in the next 5
  // seconds return here, and later ones send SIGKILL. killedAt_ stays at the first call, so the
  // grace time is not drawn out.
  const bool again = killed_;
  if (again && Clock::now() - killedAt_ < kGrace) return;
  for (const auto& slot : slots_) {
    slot->stopDigest->store(true);
    if (slot->child.pid > 0) ::kill(slot->child.pid, again ? SIGKILL : SIGTERM);
  }
  if (!again) killedAt_ = Clock::now();
  killed_ = true;
}

RunnerResult Runner::Run() {
  SignalWatch signals;
  // With 0 jobs no item would ever start and the loop would not end.
  const size_t jobs = settings_.jobs > 0 ? settings_.jobs : 1;
  for (;;) {
    const bool stopping = result_.signal != 0 || !result_.outputError.empty();
    while (!stopping && slots_.size() < jobs && next_ < items_.size()) StartItem(items_[next_++]);
    // A stopped batch also stays in the loop until its last child has ended and its item is
    // recorded.
    if (slots_.empty() && (stopping || next_ >= items_.size())) break;

    // Entry 0 is the signal pipe; slot i has its output at 1 + 2i and its errors at 2 + 2i, so
    // slot 2 has 5 and 6. slots_ must keep its order until these are used. poll passes over the -1
    // of a closed stream.
    std::vector<pollfd> fds{{signals.fd(), POLLIN, 0}};
    for (const auto& slot : slots_) {
      fds.push_back({slot->child.out, POLLIN, 0});
      fds.push_back({slot->child.err, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), kPollMs) < 0 && errno != EINTR) {
      throw std::runtime_error(std::string("poll: ") + std::strerror(errno));
    }
    progress_.Tick();
    if (fds[0].revents != 0) {
      // The first signal is kept, as it sets the status of the interrupted items.
      if (const int sig = signals.Take(); sig != 0 && result_.signal == 0) result_.signal = sig;
    }
    if (result_.signal != 0 || !result_.outputError.empty()) KillAll();

    std::vector<std::unique_ptr<Slot>> going;
    for (size_t i = 0; i < slots_.size(); ++i) {
      Slot& slot = *slots_[i];
      // Tests for any event, not just POLLIN: a closed pipe with nothing left may report only
      // POLLHUP, and the read is what finds its end.
      if (slot.child.out >= 0 && fds[1 + 2 * i].revents != 0)
        Read(slot, slot.child.out, slot.out, true);
      if (slot.child.err >= 0 && fds[2 + 2 * i].revents != 0)
        Read(slot, slot.child.err, slot.err, false);
      if (slot.child.out >= 0 || slot.child.err >= 0) {
        going.push_back(std::move(slots_[i]));
        continue;
      }
      FinishRun(slot);
      if (result_.signal != 0 || !result_.outputError.empty()) {
        // Its further runs are not started, so the item was not scanned to
        // its end, however this run ended.
        if (slot.nextRun < slot.runs.size()) {
          // SIGTERM, which is 15, gives status 143; a stop through a failed write gives 2.
          slot.verdicts.push_back(Verdict{Result::kInterrupted, kStoppedBeforeEnd,
                                          result_.signal ? 128 + result_.signal : 2});
        }
        FinishItem(slot);
      } else if (StartRun(slot)) {
        going.push_back(std::move(slots_[i]));
      }
    }
    // Slots not moved to `going` are finished and are freed here, which makes room for new items
    // on the next pass.
    slots_ = std::move(going);
  }
  return std::move(result_);
}

}  // namespace

// Not to be called twice at the same time, since the signal handlers and their pipe belong to the
// whole process. After a stop, items that never started have no entry in `done`.
RunnerResult RunItems(const std::vector<Item>& items, const RunnerSettings& settings,
                      Progress& progress) {
  Runner runner(items, settings, progress);
  return runner.Run();
}

}  // namespace kestrum::batch
