/*
 * Runs the kestrum binary again and again in fresh folders, cut off at a chosen write or with that
 * write failing, and checks that a repeated run puts right what was left. Sweep leads: an uncut
 * run gives the reference state, CountWrites finds the number of writes, Points picks among them,
 * and ForEach spreads the picks over threads that each build a fixture and call RunChild. The
 * threads' findings meet in one SweepResult behind a mutex. The functions at the end read host
 * folders and FAT images back, so that states can be compared and leftovers grouped.
 */
#include "tests/support/crash_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "tests/support/shell.h"
#include "tests/support/spine_support.h"

extern char** environ;

namespace kestrum::test {

namespace {

// 128 + 9 = 137, the status by which a run that was cut off is told from one that ended by itself.
constexpr int kKilled = 128 + SIGKILL;

// Works on a copy, so the caller's list stays free of the setting and can serve for the repair
// run. Calls can be nested, as each adds its own --set pair at the front.
std::vector<std::string> With(std::vector<std::string> args, const std::string& setting) {
  // Settings are host options: they go before the program's parameters.
  args.insert(args.begin(), {"--set", setting});
  return args;
}

// The points to cut at: every one, or 1, the last and a seeded spread between.
std::vector<uint64_t> Points(uint64_t writes, bool every, size_t sample, uint32_t seed) {
  std::vector<uint64_t> points;
  if (writes == 0) return points;
  if (every || writes <= sample) {
    for (uint64_t n = 1; n <= writes; ++n) points.push_back(n);
    return points;
  }
  std::set<uint64_t> chosen{1, writes};
  std::mt19937_64 random(seed);
  // More writes than the sample get here, so with a sample of 2 or more the range from 2 to writes
  // - 1 is not empty. The set drops duplicates, and the loop draws until enough different points
  // are in: a sample of 40 from 100 writes is 1, 100 and 38 others, in rising order.
  std::uniform_int_distribution<uint64_t> pick(2, writes - 1);
  while (chosen.size() < sample) chosen.insert(pick(random));
  return {chosen.begin(), chosen.end()};
}

// The threads draw indexes from one atomic counter, so each index is worked once and a slow item
// holds up only its own thread. The work runs concurrently and must guard what it shares; an
// exception that leaves it would end the whole test program. All threads are joined before the
// return, so work may refer to the caller's locals.
void ForEach(size_t count, unsigned jobs, const std::function<void(size_t)>& work) {
  std::atomic<size_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned j = 0; j < std::max(1u, jobs); ++j) {
    threads.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) work(i);
    });
  }
  for (std::thread& t : threads) t.join();
}

}  // namespace

ChildRun RunChild(const TempDir& dir, const std::vector<std::string>& args) {
  // The names are fixed, so two runs at the same time must not share a folder.
  const std::string outPath = (dir.path() / ".run-out").string();
  const std::string errPath = (dir.path() / ".run-err").string();
  // Everything the child needs is made before the fork: a child of a process
  // with threads may only make async-signal-safe calls until it execs.
  std::vector<std::string> argStore{KESTRUM_BINARY};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of argStore, so they are taken only once that vector is
  // complete: growth could move the strings. The same holds for envp and envStore.
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The inherited values are left out so that the two added below are the only ones, which keeps
    // temporary and data files inside this run's folder.
    if (entry.rfind("TMPDIR=", 0) != 0 && entry.rfind("XDG_DATA_HOME=", 0) != 0) {
      envStore.push_back(entry);
    }
  }
  envStore.push_back("TMPDIR=" + dir.str());
  envStore.push_back("XDG_DATA_HOME=" + (dir.path() / ".xdg").string());
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string cwd = dir.str();

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 127 lies above the limit of 64 from which Sweep reports a failed run. _exit leaves the
    // parent's exit handlers and unwritten stream buffers alone, which the child has copies of.
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ChildRun run;
  if (pid < 0) return run;
  int raw = 0;
  while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  return CollectRun(raw, outPath, errPath);
}

// Doubles the cut point until a run is no longer cut off, then halves the gap. With 5 writes, 1, 2
// and 4 are reached and 8 is not; then 6 is not and 5 is, so the answer is 5. With no writes the
// first try fails and 0 comes back. Each try has a new fixture, and the search holds only if the
// scenario makes the same number of writes every time.
uint64_t CountWrites(const CrashScenario& scenario) {
  const auto cutOff = [&](uint64_t n) {
    TempDir dir;
    const std::vector<std::string> args = scenario.make(dir);
    return RunChild(dir, With(args, "crash_after_writes=" + std::to_string(n))).status == kKilled;
  };
  // The first cut point that is never reached lies past the last write.
  uint64_t low = 0, high = 1;  // low: reached, high: not known yet
  while (cutOff(high)) {
    low = high;
    high *= 2;
  }
  while (high - low > 1) {
    const uint64_t mid = low + (high - low) / 2;
    if (cutOff(mid)) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

// fsck.fat's findings without paths and numbers.
std::string LeftoverKind(const std::string& report);

SweepResult Sweep(const CrashScenario& scenario, const SweepOptions& options) {
  SweepResult result;
  std::mutex lock;
  // Takes the lock itself, so it must not be called while the lock is held: the mutex is not
  // recursive.
  const auto fault = [&](const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    result.faults.push_back(scenario.name + ": " + line);
  };

  // A run never cut off gives the state every other run must end in.
  std::string reference;
  {
    TempDir dir;
    const ChildRun run = RunChild(dir, scenario.make(dir));
    if (run.status >= 64)
      fault("the run to the end failed: " + std::to_string(run.status) + run.err);
    for (const std::string& image : scenario.images) {
      const std::string report = FsckReport(dir.path() / image);
      if (!report.empty()) fault("an uncut run leaves " + image + " unclean: " + report);
    }
    // Set before any thread starts and only read afterwards, so the threads need no lock for it.
    reference = scenario.finalState(dir);
  }
  result.writes = CountWrites(scenario);

  // Runs the scenario to its end after `what`, and compares.
  const auto finish = [&](const TempDir& dir, const std::vector<std::string>& args,
                          const std::string& what) {
    // These arguments carry no setting, so this run goes to its end, on the very folder the
    // disturbed run left behind.
    const ChildRun again = RunChild(dir, args);
    if (again.status >= 64) {
      fault(what + ", the next run ends " + std::to_string(again.status) + ": " + again.err);
    }
    for (const std::string& image : scenario.images) {
      const std::string report = FsckReport(dir.path() / image);
      if (!report.empty()) fault(what + ", the next run leaves " + image + ": " + report);
    }
    if (const std::string state = scenario.finalState(dir); state != reference) {
      for (const CrashScenario::KnownEnd& end : scenario.knownEnds) {
        // The first known end that fits is counted and ends the comparison; only a state that none
        // of them explains is a fault.
        if (end.holds(dir, reference)) {
          std::lock_guard<std::mutex> guard(lock);
          ++result.knownEnds[end.name];
          return;
        }
      }
      fault(what + ", the next run ends in another state:\n" + state + "\nnot\n" + reference);
    }
  };

  const std::vector<uint64_t> cuts =
      Points(result.writes, options.everyPoint, options.sample, options.seed);
  result.cutsTried = cuts.size();
  ForEach(cuts.size(), options.jobs, [&](size_t i) {
    const uint64_t n = cuts[i];
    const std::string what = "cut before write " + std::to_string(n);
    TempDir dir;
    const std::vector<std::string> args = scenario.make(dir);
    const ChildRun run = RunChild(dir, With(args, "crash_after_writes=" + std::to_string(n)));
    // Every point lies within the counted writes, so a run that ends otherwise made fewer writes
    // than the count found. The checks below still go on.
    if (run.status != kKilled) {
      fault(what + ": the run was not cut off (status " + std::to_string(run.status) + ")");
    }
    // Must come before finish, whose run changes what the cut left behind.
    if (const std::string left = scenario.checkLeft(dir); !left.empty()) fault(what + ": " + left);
    for (const std::string& image : scenario.images) {
      if (const std::string report = FsckReport(dir.path() / image); !report.empty()) {
        std::lock_guard<std::mutex> guard(lock);
        // Findings at this stage are only tallied by kind. They become a fault if the next run, in
        // finish, does not clear them.
        ++result.leftovers[LeftoverKind(report)];
      }
    }
    finish(dir, args, what);
  });

  // Each failing write, as an I/O error and as a full disk.
  const std::vector<uint64_t> fails =
      Points(result.writes, options.everyPoint, options.failSample, options.seed + 1);
  result.failsTried = fails.size() * 2;
  ForEach(fails.size() * 2, options.jobs, [&](size_t i) {
    // Two neighbouring indexes share a write: 0 and 1 take fails[0] as "io" and "full", 2 and 3
    // take fails[1].
    const uint64_t n = fails[i / 2];
    const std::string kind = i % 2 ? "full" : "io";
    const std::string what = "write " + std::to_string(n) + " failing (" + kind + ")";
    TempDir dir;
    const std::vector<std::string> args = scenario.make(dir);
    const ChildRun run = RunChild(
        dir, With(With(args, "fail_after_writes=" + std::to_string(n)), "fail_write_kind=" + kind));
    // A failure the program tells of with a notice that waits for a key
    // takes a key the script meant for a later question.
    if (run.status == 74 && run.err.find("the input script ran out") != std::string::npos) {
      std::lock_guard<std::mutex> guard(lock);
      // Counted, not reported as a fault, but the checks of what was left and the repair run still
      // follow.
      ++result.otherDialogue;
    } else if (run.status >= 64) {
      fault(what + ": the run ends " + std::to_string(run.status) + ": " + run.err);
    }
    if (const std::string left = scenario.checkLeft(dir); !left.empty()) fault(what + ": " + left);
    if (scenario.checkTold) {
      if (const std::string told = scenario.checkTold(dir, run.out); !told.empty()) {
        fault(what + ": " + told);
      }
    }
    finish(dir, args, what);
  });
  return result;
}

SweepOptions SweepOptionsFromEnvironment() {
  SweepOptions options;
  const char* mode = std::getenv("KESTRUM_CRASH_SWEEP");
  // An unset variable or any value but "all" leaves the seeded sample.
  options.everyPoint = mode && std::string(mode) == "all";
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may give 0 when the number is not known, hence the lower bound of 1.
  options.jobs = std::clamp(cores, 1u, 8u);
  return options;
}

std::map<std::string, std::string> HostFiles(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // Errors of the walk go into ec and end the loop: a root that cannot be opened gives an empty
  // map. Directories get no entry, so an empty one leaves no trace.
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) {
      // Relative keys let the maps of two different temporary folders be compared.
      files[std::filesystem::relative(it->path(), root).string()] = ReadHostFile(it->path());
    }
  }
  return files;
}

namespace {

// NAME@SECTOR: the file and the partition's first byte.
std::pair<std::string, uint64_t> SplitImage(const std::filesystem::path& image) {
  const std::string text = image.string();
  const size_t at = text.rfind('@');
  if (at == std::string::npos) return {text, 0};
  // The last @ counts, and a number must follow it, or stoull throws. "disk.img@63" gives
  // "disk.img" and 63 * 512 = 32256.
  return {text.substr(0, at), std::stoull(text.substr(at + 1)) * 512};
}

}  // namespace

std::map<std::string, std::string> ImageFiles(const std::filesystem::path& image) {
  const auto [file, offset] = SplitImage(image);
  TempDir out;
  // mtools takes the partition's start in bytes after "@@". The status is not looked at, so an
  // image that mcopy cannot read gives an empty or partial map.
  ShellStatus("MTOOLS_SKIP_CHECK=1 mcopy -s -n -m -i " +
              ShellQuote(file + (offset ? "@@" + std::to_string(offset) : "")) + " '::*' " +
              ShellQuote(out.str() + "/") + " >/dev/null 2>&1");
  return HostFiles(out.path());
}

std::string FsckReport(const std::filesystem::path& image) {
  const auto [file, offset] = SplitImage(image);
  std::string path = file;
  TempDir part;
  // fsck.fat is given a file that begins with the file system, so a partition is first copied out,
  // from its first sector to the end of the image.
  if (offset) {
    path = (part.path() / "part.img").string();
    ShellStatus("dd if=" + ShellQuote(file) + " of=" + ShellQuote(path) +
                " bs=512 skip=" + std::to_string(offset / 512) + " status=none");
  }
  // The shell adds the exit status as a last line, so that it comes back within the captured text.
  const std::string out = ShellCapture("fsck.fat -n " + ShellQuote(path) + " 2>&1; echo \"rc=$?\"");
  // fsck.fat ends with 0 after the long-name findings it does not act on
  // (a checksum that does not fit its entry, a part without its entry):
  // those are findings all the same.
  const bool clean =
      out.find("rc=0") != std::string::npos && out.find("long file name") == std::string::npos;
  return clean ? std::string{} : out;
}

// Reduces a report to its kinds of finding, so that runs differing only in numbers share one key
// in the tally. Banner, status, path and summary lines are skipped, as is a last line without a
// line end.
std::string LeftoverKind(const std::string& report) {
  std::string kind;
  size_t start = 0;
  for (size_t end; (end = report.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = report.substr(start, end - start);
    if (line.empty() || line.rfind("fsck.fat ", 0) == 0 || line.rfind("rc=", 0) == 0 ||
        line[0] == '/' || line.find(" files, ") != std::string::npos ||
        line.find("Leaving filesystem unchanged") != std::string::npos) {
      continue;
    }
    while (!line.empty() && line[0] == ' ') line.erase(0, 1);
    for (char& c : line) {
      if (c >= '0' && c <= '9') c = 'N';
    }
    std::string squeezed;
    for (char c : line) {
      // A run of digits has become a run of N and shrinks to one: "12 of 345" turns into "N of N".
      if (c != 'N' || squeezed.empty() || squeezed.back() != 'N') squeezed += c;
    }
    // A finding already contained in the text so far is not added again, however often the report
    // repeats it.
    if (kind.find(squeezed) == std::string::npos) kind += (kind.empty() ? "" : " / ") + squeezed;
  }
  return kind;
}

}  // namespace kestrum::test
