#include "app/batch/batch_main.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/batch/items.h"
#include "app/batch/output_guard.h"
#include "app/batch/resume.h"
#include "app/batch/runner.h"
#include "app/batch/temp_root.h"

namespace kestrum::batch {

namespace {

constexpr int kUsage = 64;
constexpr int kSoftware = 70;
constexpr int kIoError = 74;
constexpr size_t kMostJobs = 1024;

// N of --jobs: a whole number from 1 to kMostJobs, else 0.
size_t JobsValue(const std::string& text) {
  // Four digits at most keep n at 9999 or below, so it cannot overflow before the limit is tested:
  // "1024" gives 1024, while "1025" and "0" both give 0, which RunBatch refuses.
  if (text.empty() || text.size() > 4) return 0;
  size_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<size_t>(c - '0');
  }
  return n <= kMostJobs ? n : 0;
}

// The affinity mask is asked first because it counts the cores this process may run on: a batch
// pinned to 2 of 16 cores gets 2 jobs, not 16. The online processors are the fallback and 1 the
// last resort, so the result is never 0.
size_t UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<size_t>(CPU_COUNT(&set));
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<size_t>(online) : 1;
}

// Empty when the link cannot be read; RunBatch then stops with kSoftware before any item is looked
// at.
std::string SelfExecutable() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.string();
}

// Standard input, output or error closed when the batch starts would let a
// pipe of ours take its number: /dev/null fills the gap. Returns whether
// standard output was closed.
bool FillClosedStandardFiles() {
  bool outClosed = false;
  // open takes the lowest free number, so going upwards hits the gap itself: with 0 open and 1
  // closed it returns 1, and no dup2 is needed.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    if (fd == STDOUT_FILENO) outClosed = true;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
  return outClosed;
}

int Fail(int status, const std::string& message) {
  // Flushed first, so that earlier output comes before the message where both streams go to the
  // same place.
  std::fflush(stdout);
  std::fprintf(stderr, "kestrum batch: %s\n", message.c_str());
  return status;
}

struct Options {
  std::string jobs;
  std::string findings = "-";
  std::string resume;
  bool images = false;
  bool removeAll = false;
  std::string child;
  std::vector<std::string> settings;
  std::vector<std::string> paths;
};

}  // namespace

int RunBatch(int argc, char** argv) {
  const bool outClosed = FillClosedStandardFiles();
  Options o;
  CLI::App app(
      "Scans many folders and disk images, each item in a headless, unattended kestrum "
      "run of its own, several at a time. Nothing is written to any item unless "
      "--remove-all is given.",
      "kestrum batch");
  app.add_option("--jobs,-j", o.jobs,
                 "items scanned at a time, 1 to 1024 (default: the usable cores)")
      ->type_name("N");
  app.add_option("--findings", o.findings,
                 "the JSON Lines records of every item to FILE (default -, standard output)")
      ->type_name("FILE");
  app.add_option("--resume", o.resume,
                 "go on with a batch that was stopped: FILE is its findings file; the items "
                 "with a complete record there are not scanned again, the records of the rest "
                 "are taken out, and the new records appended")
      ->type_name("FILE");
  app.add_flag("--images", o.images,
               "a folder stands for every disk image below it that the machine mounts; each "
               "other file gets a passed_over record");
  app.add_flag("--remove-all", o.removeAll,
               "remove mode: every infected file is renamed to .KRX (writes to the items)");
  // For tests: another program in the child's place, and settings for it.
  app.add_option("--child", o.child)->group("");
  app.add_option("--child-set", o.settings)->group("");
  app.add_option("PATH", o.paths, "a folder, a disk image, or with --images a folder of images")
      ->type_name("")
      ->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::printf("%s", app.help().c_str());
    return 0;
  } catch (const CLI::ParseError& e) {
    return Fail(kUsage, std::string(e.what()) + " (see kestrum batch --help)");
  }

  RunnerSettings settings;
  settings.jobs = UsableCores();
  if (app.count("--jobs") > 0) {
    settings.jobs = JobsValue(o.jobs);
    if (settings.jobs == 0) {
      return Fail(kUsage, "--jobs takes a whole number from 1 to " + std::to_string(kMostJobs) +
                              ", not \"" + o.jobs + "\" (see kestrum batch --help)");
    }
  }
  settings.child.program =
      o.child.empty() ? SelfExecutable() : std::filesystem::absolute(o.child).string();
  settings.child.removeAll = o.removeAll;
  settings.child.settings = o.settings;
  if (settings.child.program.empty()) return Fail(kSoftware, "cannot find the kestrum executable");

  if (app.count("--resume") > 0) {
    if (o.resume.empty() || o.resume == "-") {
      return Fail(kUsage, "--resume takes the findings file of the batch to go on with");
    }
    if (app.count("--findings") > 0 && o.findings != o.resume) {
      return Fail(kUsage, "--resume " + o.resume +
                              " writes its findings to that file: no other --findings is given");
    }
    o.findings = o.resume;
  }

  // Found before the findings file is opened, so that it can be checked
  // against them and a fresh one is never taken for an item.
  Discovery discovery = Discover(o.paths, o.images);
  std::vector<Item>& items = discovery.items;
  {
    // Standard error on an item: any line would land in the item, so none is written.
    if (!StandardFileClash(STDERR_FILENO, "standard error", o.paths, items).empty()) return kUsage;
    const std::string clash =
        o.findings == "-" ? StandardFileClash(STDOUT_FILENO, "standard output", o.paths, items)
                          : OutputClash("--findings", o.findings, o.paths, items);
    if (!clash.empty()) return Fail(kUsage, clash);
  }

  // A repeated image is refused as in the whole batch, whichever of the
  // two was scanned before the stop.
  if (o.removeAll) RefuseRepeatedImages(items);
  Resumed resumed;
  if (!o.resume.empty()) {
    try {
      resumed = TakeUpFindings(o.resume);
    } catch (const ResumeRefused& e) {
      return Fail(kUsage, e.what());
    } catch (const std::exception& e) {
      return Fail(kIoError, e.what());
    }
    std::erase_if(items,
                  [&](const Item& item) { return resumed.done.count(ItemField(item.given)); });
  }

  FILE* out = stdout;
  if (o.findings == "-" && outClosed) {
    return Fail(kIoError,
                "standard output is closed: nowhere to write the findings (--findings FILE)");
  }
  if (o.findings != "-") {
    out = std::fopen(o.findings.c_str(), o.resume.empty() ? "we" : "ae");
    if (!out) return Fail(kIoError, "cannot write " + o.findings + ": " + std::strerror(errno));
  }
  settings.findings = out;
  // A reader of the findings that goes away is an error to report, not a
  // signal that ends the batch with its children's folders left behind.
  ::signal(SIGPIPE, SIG_IGN);
  // The findings file of an earlier batch may lie below an --images folder:
  // it is not one of the files passed over.
  std::erase_if(discovery.passedOver, [&o](const PassedOver& p) {
    std::error_code same;
    return o.findings != "-" && std::filesystem::equivalent(p.path, o.findings, same);
  });
  bool passedOverUnscanned = false;
  for (const PassedOver& p : discovery.passedOver) {
    passedOverUnscanned = passedOverUnscanned || p.notScanned;
    const std::string line = PassedOverRecord(p) + "\n";
    if (std::fputs(line.c_str(), out) < 0 || std::fflush(out) != 0) {
      return Fail(kIoError,
                  std::string("the findings could not be written: ") + std::strerror(errno));
    }
  }

  RunnerResult result;
  Progress progress(items.size(), ::isatty(STDERR_FILENO) == 1, stderr);
  const auto start = std::chrono::steady_clock::now();
  try {
    settings.tempRoot = MakeTempRoot();
  } catch (const std::exception& e) {
    return Fail(kIoError, e.what());
  }
  try {
    result = RunItems(items, settings, progress);
  } catch (const std::exception& e) {
    if (!settings.tempRoot.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(settings.tempRoot, ec);
    }
    return Fail(kSoftware, e.what());
  }
  std::error_code ec;
  std::filesystem::remove_all(settings.tempRoot, ec);
  progress.Finish();
  if (out != stdout && std::fclose(out) != 0 && result.outputError.empty()) {
    result.outputError = std::strerror(errno);
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The summary and the status are the whole batch's, the part done before
  // the stop included.
  result.done.insert(result.done.begin(), resumed.earlier.begin(), resumed.earlier.end());
  std::fputs(SummaryTable(result.done, elapsed).c_str(), stderr);
  std::fputs(PassedOverSummary(discovery.passedOver, discovery.foldersWithoutImages).c_str(),
             stderr);
  if (result.signal != 0) {
    std::fprintf(stderr, "kestrum batch: stopped by %s after %zu of %zu items\n",
                 ::strsignal(result.signal), result.done.size(),
                 items.size() + resumed.earlier.size());
    std::fflush(stderr);
    ::signal(result.signal, SIG_DFL);
    ::raise(result.signal);
    return 128 + result.signal;
  }
  if (!result.outputError.empty()) {
    return Fail(kIoError, "the findings could not be written: " + result.outputError);
  }
  // An --images folder that held no image had nothing scanned.
  return BatchStatus(result.done, passedOverUnscanned || !discovery.foldersWithoutImages.empty());
}

}  // namespace kestrum::batch
