// kestrum_bench: the headless scan against the floor of a native walker and
// against YARA, side by side on the same warm tree.
//
//   kestrum_bench [--sizes FILESxFOLDERS,...] [--reps N] [--work DIR]
//                 [--kestrum PATH] [--no-yara] [--no-image] [--no-terminal]
//                 [--no-startup] [--no-remove]
//   kestrum_bench --floor-walk TREE    (the floor alone, as its own process)
//   kestrum_bench --floor-walk-threads N TREE   (the floor on N threads)
//   kestrum_bench --timed OUT ERR PROGRAM [ARG]...
//                        (PROGRAM on the streams it is given, its measure to OUT)
//
// Rows per tree: the floor walker on one thread and on 2, 4, 8 and as many
// threads as usable cores (a queue of folders shared, a table of descriptors
// each); kestrum headless on the host clock and
// on the fast one (the headless default), and with its read-ahead off; the
// floor and kestrum limited to two processors (taskset -c 0,1) and to one
// (taskset -c 0, where kestrum runs no read-ahead thread); for the
// smallest tree also kestrum on a FAT16 image of it; and kestrum in a
// terminal (tmux, 80x25) on either clock, timed inside the session by
// --timed so that tmux's own start-up and ending are not in its figure (they
// are in the row "with tmux's start-up", timed from outside). Host calls per file come from the
// counts that kestrum prints at its exit when KESTRUM_HOST_CALLS is set (its program thread and its
// read-ahead workers apart) and that the floor walker keeps of its own calls, from the last timed
// run of each. Every row shows its time as a multiple of the one-thread floor
// and of the many-thread floor on as many cores ("x all"), and its processor
// time as a multiple of the one-thread floor's. At the end, the start-up: a
// one-file folder against the process's start alone.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "floor_walk.h"
#include "tree_gen.h"

namespace {

namespace fs = std::filesystem;

struct Options {
  std::vector<bench::TreeSpec> sizes;
  int reps = 3;
  std::string work = (fs::temp_directory_path() / "kestrum-bench").string();
  std::string kestrum = KESTRUM_BINARY;
  bool yara = true;
  bool image = true;
  bool terminal = true;
  bool startup = true;
  bool remove = true;
};

struct Row {
  std::string label;
  std::vector<std::string> argv;
  std::string versus;  // the label of the row its ratio is taken against
  // The label of the many-threaded walker on as many cores, its second floor
  // ("" for the floors themselves), and the cores the row may use.
  std::string versusAll = {};
  int cores = 0;
  std::vector<bench::Measure> runs = {};
  long found = -1;
  double programCalls = -1;  // host calls of the program's thread, -1: none known
  double workerCalls = -1;
  bool rss = true;  // the child's peak is the program's
  // Under tmux: the file the run inside the session writes its measure to,
  // and the row that gets the outer measure, tmux's start-up and all.
  std::string inside = {};
  std::string outer = {};
  long carriers = -1;  // what its tree holds, when not the tree's own count
};

[[noreturn]] void Usage(const std::string& why) {
  std::cerr << "kestrum_bench: " << why << "\n"
            << "usage: kestrum_bench [--sizes FILESxFOLDERS,...] [--reps N] [--work DIR]\n"
            << "                     [--kestrum PATH] [--no-yara] [--no-image] [--no-terminal]\n"
            << "                     [--no-startup] [--no-remove]\n";
  std::exit(64);
}

Options Parse(int argc, char** argv) {
  Options o;
  std::string sizes = "100000x2000,10000x200";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(a + " needs a value");
      return argv[++i];
    };
    if (a == "--sizes")
      sizes = value();
    else if (a == "--reps")
      o.reps = std::max(1, std::atoi(value().c_str()));
    else if (a == "--work")
      o.work = value();
    else if (a == "--kestrum")
      o.kestrum = value();
    else if (a == "--no-yara")
      o.yara = false;
    else if (a == "--no-image")
      o.image = false;
    else if (a == "--no-terminal")
      o.terminal = false;
    else if (a == "--no-startup")
      o.startup = false;
    else if (a == "--no-remove")
      o.remove = false;
    else
      Usage("unknown option " + a);
  }
  std::stringstream ss(sizes);
  std::string item;
  while (std::getline(ss, item, ',')) {
    bench::TreeSpec spec;
    if (std::sscanf(item.c_str(), "%ux%u", &spec.files, &spec.folders) != 2) {
      Usage("bad size " + item);
    }
    o.sizes.push_back(spec);
  }
  return o;
}

// A tree is made once per size and kept: later runs find it warm.
std::string PrepareTree(const Options& o, const bench::TreeSpec& spec, uint32_t& matches) {
  const fs::path root =
      fs::path(o.work) / ("tree-" + std::to_string(spec.files) + "x" +
                          std::to_string(spec.folders) + (spec.carriers ? "" : "-no-carriers"));
  const fs::path stamp = root.string() + ".stamp";
  if (fs::exists(stamp) && fs::exists(root)) {
    std::ifstream in(stamp);
    in >> matches;
    return root.string();
  }
  fs::remove_all(root);
  std::cout << "generating " << spec.files << " files in " << spec.folders << " folders under "
            << root.string() << " ..." << std::flush;
  const bench::TreeStats stats = bench::GenerateTree(root.string(), spec);
  std::cout << " " << stats.files << " files, " << stats.folders << " folders, " << stats.matches
            << " carriers, " << stats.bytes / (1024 * 1024) << " MB apparent (sparse)\n";
  std::ofstream(stamp) << stats.matches << "\n";
  matches = stats.matches;
  return root.string();
}

long FoundByKestrum(const std::string& out) {
  static const std::regex kCount(R"((\d+) virus or inoculations found)");
  long found = 0;  // no count line: nothing was found
  for (std::sregex_iterator it(out.begin(), out.end(), kCount), end; it != end; ++it) {
    found = std::stol((*it)[1]);
  }
  return found;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double MedianWall(const Row& r) {
  std::vector<double> w;
  for (const auto& m : r.runs) w.push_back(m.wallSeconds);
  return Median(w);
}

bool Have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// The counts of host calls a run printed last on standard error
// ("host calls: program N, workers M").
bool HostCalls(const std::string& errPath, double& program, double& workers) {
  std::ifstream in(errPath);
  std::string line;
  bool found = false;
  while (std::getline(in, line)) {
    unsigned long long p = 0, w = 0;
    if (std::sscanf(line.c_str(), "host calls: program %llu, workers %llu", &p, &w) == 2) {
      program = static_cast<double>(p);
      workers = static_cast<double>(w);
      found = true;
    }
  }
  return found;
}

double MedianCpu(const Row& r) {
  std::vector<double> cpu;
  for (const auto& m : r.runs) cpu.push_back(m.userSeconds + m.sysSeconds);
  return Median(cpu);
}

const Row* Find(const std::vector<Row>& rows, const std::string& label) {
  for (const Row& b : rows) {
    if (b.label == label && !b.runs.empty()) return &b;
  }
  return nullptr;
}

// One line a row: its cores, median wall and processor time, the wall as a
// multiple of the one-thread floor and of the many-thread floor on as many
// cores, the processor time as a multiple of the one-thread floor's, the peak
// memory and the host calls per file (all, the program's thread, the workers).
void Print(const std::vector<Row>& rows, uint32_t files) {
  std::printf("  %-36s %5s %7s %7s %7s %7s %7s %7s %7s %6s %6s %6s\n", "", "cores", "wall s",
              "user s", "sys s", "x floor", "x all", "cpu x", "peak MB", "call/f", "prog/f",
              "work/f");
  for (const Row& r : rows) {
    if (r.runs.empty()) continue;
    std::vector<double> user, sys;
    long rss = 0;
    int status = 0;
    for (const auto& m : r.runs) {
      user.push_back(m.userSeconds);
      sys.push_back(m.sysSeconds);
      rss = std::max(rss, m.peakRssKb);
      if (m.exitStatus != 0) status = m.exitStatus;
    }
    const Row* base = Find(rows, r.versus);
    const Row* all = r.versusAll.empty() ? nullptr : Find(rows, r.versusAll);
    const double w = MedianWall(r);
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("  %-36s %5d %7.3f %7.3f %7.3f %7.2f", r.label.c_str(), r.cores, w, Median(user),
                Median(sys), base ? ratio(w, MedianWall(*base)) : 0.0);
    if (all) {
      std::printf(" %7.2f", ratio(w, MedianWall(*all)));
    } else {
      std::printf(" %7s", "-");
    }
    std::printf(" %7.2f", base ? ratio(MedianCpu(r), MedianCpu(*base)) : 0.0);
    if (r.rss) {
      std::printf(" %7.1f", static_cast<double>(rss) / 1024.0);
    } else {
      std::printf(" %7s", "-");
    }
    if (r.programCalls >= 0) {
      std::printf(" %6.2f %6.2f %6.2f", (r.programCalls + r.workerCalls) / files,
                  r.programCalls / files, r.workerCalls / files);
    } else {
      std::printf(" %6s %6s %6s", "-", "-", "-");
    }
    if (status != 0) std::printf("   (exit status %d)", status);
    std::printf("\n");
  }
}

// The machine's load as the runs see it: the load averages, the processors
// online and those this process may run on.
std::string Load() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  cpu_set_t set;
  CPU_ZERO(&set);
  const int usable = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  return "load average " + one + " " + five + " " + fifteen + ", " +
         std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " processors (" + std::to_string(usable) +
         " usable)";
}

int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

// A FAT16 image holding the tree, made once (mkfs.fat and mcopy).
std::string PrepareImage(const std::string& tree) {
  const std::string image = tree + ".fat16.img";
  if (fs::exists(image + ".stamp")) return image;
  std::cout << "making a FAT16 image of " << tree << " ..." << std::flush;
  const std::string make = "rm -f '" + image + "' && mkfs.fat -C -F 16 -n BENCH '" + image +
                           "' 1900000 >/dev/null && cd '" + tree + "' && mcopy -s -Q -i '" + image +
                           "' * ::/ >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) {
    std::cout << " failed\n";
    return {};
  }
  std::ofstream(image + ".stamp") << "made\n";
  std::cout << " done\n";
  return image;
}

// kestrum in a detached 80x25 tmux session on a server of its own, timed
// inside the session by this program's --timed; the shell around it waits
// for the session's end.
std::vector<std::string> InTmux(const std::vector<std::string>& argv, const std::string& self,
                                const std::string& work, const std::string& inside,
                                const std::string& errPath) {
  std::string command = "'" + self + "' --timed '" + inside + "' '" + errPath + "' ";
  for (const std::string& a : argv) command += "'" + a + "' ";
  const std::string socket = (fs::path(work) / "tmux.sock").string();
  // The session outlives the program until the shell has seen it end.
  const std::string tmux = "tmux -S '" + socket + "' ";
  const std::string script = tmux + "new-session -d -x 80 -y 25 \"" + command + "; " + tmux +
                             "wait-for -S ended; sleep 60\" && " + tmux + "wait-for ended; " +
                             tmux + "kill-server 2>/dev/null; true";
  return {"sh", "-c", script};
}

// --timed: PROGRAM on this process's own streams (the tmux pane), its
// measure written to OUT as "wall user sys peak-kB status".
int RunTimed(int argc, char** argv) {
  const std::string out = argv[2], err = argv[3];
  const std::vector<std::string> command(argv + 4, argv + argc);
  const bench::Measure m = bench::RunInPlace(command, err);
  const std::string tmp = out + ".tmp";
  {
    std::ofstream f(tmp);
    f.precision(9);
    f << m.wallSeconds << " " << m.userSeconds << " " << m.sysSeconds << " " << m.peakRssKb << " "
      << m.exitStatus << "\n";
  }
  fs::rename(tmp, out);
  return 0;
}

// The measure a --timed run left in `path` (taken away once read).
bool ReadTimed(const std::string& path, bench::Measure& m) {
  std::ifstream in(path);
  if (!(in >> m.wallSeconds >> m.userSeconds >> m.sysSeconds >> m.peakRssKb >> m.exitStatus)) {
    return false;
  }
  fs::remove(path);
  return true;
}

bool RunRows(std::vector<Row>& rows, int reps, const std::string& errPath);

std::string errPath0(const Options& o) {
  return (fs::path(o.work) / "kestrum.stderr").string();
}

// The start-up: kestrum on a folder of one file against the start and end
// of the process alone (--version); the difference is the machine's own
// work before and after the scan.
bool StartUp(const Options& o, int cores, const std::string& errPath) {
  const fs::path one = fs::path(o.work) / "one-file";
  fs::create_directories(one);
  if (!fs::exists(one / "ONE.COM")) std::ofstream(one / "ONE.COM") << std::string(200, 'x');
  const fs::path progDir = fs::path(o.work) / "program-drive";
  fs::create_directories(progDir);
  std::vector<Row> rows;
  rows.push_back({"kestrum --version", {o.kestrum, "--version"}, "kestrum --version", "", cores});
  rows.push_back({"kestrum --headless, one-file folder",
                  {o.kestrum, "--headless", "--drive", "C=" + one.string(), "--program-drive",
                   "D=" + progDir.string(), "--keys", "n", "C:\\"},
                  "kestrum --version",
                  "",
                  cores});
  const int reps = std::max(o.reps * 4, 15);
  const std::string loadBefore = Load();
  if (!RunRows(rows, reps, errPath)) return false;
  std::cout << "\nstart-up: median of " << reps << " runs in turns; " << loadBefore << " before, "
            << Load() << " after:\n";
  Print(rows, 1);
  std::printf("  %.2f ms against %.2f ms: the machine's own work %.2f ms\n",
              MedianWall(rows[1]) * 1000.0, MedianWall(rows[0]) * 1000.0,
              (MedianWall(rows[1]) - MedianWall(rows[0])) * 1000.0);
  return true;
}

// Runs every row once untimed, then `reps` times in turns.
bool RunRows(std::vector<Row>& rows, int reps, const std::string& errPath) {
  // One untimed round of each warms the page and dentry caches.
  for (Row& r : rows) {
    if (!r.argv.empty()) bench::RunProgram(r.argv, errPath);
  }
  for (int rep = 0; rep < reps; ++rep) {
    for (Row& r : rows) {
      if (r.argv.empty()) continue;  // filled in by another row's runs
      bench::Measure m = bench::RunProgram(r.argv, errPath);
      if (!r.inside.empty()) {
        bench::Measure in;
        if (!ReadTimed(r.inside, in)) {
          std::cerr << "kestrum_bench: the run in tmux left no measure (" << r.inside + ".stderr"
                    << ")\n";
          return false;
        }
        for (Row& other : rows) {
          if (!r.outer.empty() && other.label == r.outer) other.runs.push_back(m);
        }
        in.output = std::move(m.output);
        m = std::move(in);
      }
      if (r.label.starts_with("floor")) {
        r.found = std::atol(m.output.c_str());
      } else if (r.label.starts_with("yara")) {
        r.found = std::count(m.output.begin(), m.output.end(), '\n');
      } else {
        r.found = FoundByKestrum(m.output);
      }
      m.output.clear();
      r.runs.push_back(std::move(m));
      if (r.rss && !r.label.starts_with("yara")) {
        HostCalls(r.inside.empty() ? errPath : r.inside + ".stderr", r.programCalls, r.workerCalls);
      }
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--floor-walk") {
    const bench::FloorResult floor = bench::FloorWalk(argv[2]);
    std::cout << floor.matches << "\n";
    std::cerr << "host calls: program " << floor.hostCalls << ", workers 0\n";
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--floor-walk-threads") {
    const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[2])));
    const bench::FloorResult floor = bench::FloorWalkThreads(argv[3], threads);
    std::cout << floor.matches << "\n";
    std::cerr << "host calls: program 0, workers " << floor.hostCalls << "\n";
    return 0;
  }
  if (argc >= 5 && std::string(argv[1]) == "--timed") return RunTimed(argc, argv);
  const Options o = Parse(argc, argv);
  fs::create_directories(o.work);
  const bool haveYara = o.yara && Have("yara");
  // kestrum tells its host calls at its exit.
  ::setenv("KESTRUM_HOST_CALLS", "1", 1);
  const bool haveTaskset = Have("taskset");
  const std::string rule = std::string(KESTRUM_BENCH_DIR) + "/big_morlap.yar";
  const std::string self = fs::canonical("/proc/self/exe").string();
  const int cores = UsableCores();
  const uint32_t smallest =
      std::min_element(o.sizes.begin(), o.sizes.end(), [](const auto& a, const auto& b) {
        return a.files < b.files;
      })->files;

  for (const bench::TreeSpec& spec : o.sizes) {
    uint32_t carriers = 0;
    const std::string tree = PrepareTree(o, spec, carriers);
    const fs::path progDir = fs::path(o.work) / "program-drive";
    fs::create_directories(progDir);
    const std::string errPath = (fs::path(o.work) / "kestrum.stderr").string();
    const std::vector<std::string> scan = {
        o.kestrum, "--headless", "--drive", "C=" + tree, "--program-drive", "D=" + progDir.string(),
        "--keys",  "n"};
    const auto with = [&](std::vector<std::string> base, std::vector<std::string> extra) {
      base.insert(base.end(), extra.begin(), extra.end());
      base.push_back("C:\\");
      return base;
    };
    const auto pinnedTo = [&](const char* cpus, std::vector<std::string> command) {
      command.insert(command.begin(), {"taskset", "-c", cpus});
      return command;
    };
    const auto pinned = [&](std::vector<std::string> command) {
      return pinnedTo("0,1", std::move(command));
    };
    const std::vector<std::string> floorWalk = {self, "--floor-walk", tree};
    const auto floorThreads = [&](int n) {
      return std::vector<std::string>{self, "--floor-walk-threads", std::to_string(n), tree};
    };
    const auto threadsLabel = [](int n) {
      return "floor walker, " + std::to_string(n) + " threads";
    };
    const std::string all = threadsLabel(cores);

    std::vector<Row> rows;
    rows.push_back({"floor walker", floorWalk, "floor walker", "", cores});
    for (int n : {2, 4, 8, cores}) {
      if (n > cores) continue;
      if (std::any_of(rows.begin(), rows.end(),
                      [&](const Row& r) { return r.label == threadsLabel(n); })) {
        continue;
      }
      rows.push_back({threadsLabel(n), floorThreads(n), "floor walker", "", cores});
    }
    rows.push_back({"kestrum --headless, clock=host", with(scan, {"--set", "clock=host"}),
                    "floor walker", all, cores});
    rows.push_back({"kestrum --headless (clock=fast)", with(scan, {}), "floor walker", all, cores});
    rows.push_back({"kestrum --headless, readahead=off", with(scan, {"--set", "readahead=off"}),
                    "floor walker", all, cores});
    if (haveTaskset && cores >= 2) {
      const std::string floor2 = "floor walker, 2 cores";
      const std::string all2 = "floor walker, 2 threads, 2 cores";
      rows.push_back({floor2, pinned(floorWalk), floor2, "", 2});
      rows.push_back({all2, pinned(floorThreads(2)), floor2, "", 2});
      rows.push_back({"kestrum (clock=fast), 2 cores", pinned(with(scan, {})), floor2, all2, 2});
      rows.push_back({"kestrum, clock=host, 2 cores", pinned(with(scan, {"--set", "clock=host"})),
                      floor2, all2, 2});
      // One processor: no read-ahead threads.
      const std::string floor1 = "floor walker, 1 core";
      rows.push_back({floor1, pinnedTo("0", floorWalk), floor1, "", 1});
      rows.push_back(
          {"kestrum (clock=fast), 1 core", pinnedTo("0", with(scan, {})), floor1, floor1, 1});
    }
    if (spec.files == smallest && o.image && Have("mkfs.fat") && Have("mcopy")) {
      const std::string image = PrepareImage(tree);
      if (!image.empty()) {
        std::vector<std::string> onImage = scan;
        onImage[3] = "C=" + image;
        rows.push_back(
            {"kestrum on a FAT16 image of it", with(onImage, {}), "floor walker", all, cores});
      }
    }
    if (o.terminal && Have("tmux")) {
      const std::string inside = (fs::path(o.work) / "inside.measure").string();
      const std::string insideErr = inside + ".stderr";
      const auto inTmux = [&](std::vector<std::string> extra) {
        std::vector<std::string> term = with(scan, std::move(extra));
        term.erase(term.begin() + 1);  // no --headless: the terminal
        return InTmux(term, self, o.work, inside, insideErr);
      };
      const std::string withStartup = "  the same, with tmux's start-up";
      Row host{"kestrum in tmux 80x25 (clock=host)", inTmux({}), "kestrum --headless, clock=host",
               "", cores};
      host.inside = inside;
      host.outer = withStartup;
      rows.push_back(std::move(host));
      Row outer{withStartup, {}, "kestrum --headless, clock=host", "", cores};
      outer.rss = false;  // the peak of tmux's client, not the program's
      rows.push_back(std::move(outer));
      Row fast{"kestrum in tmux 80x25, clock=fast", inTmux({"--set", "clock=fast"}),
               "kestrum --headless (clock=fast)", "", cores};
      fast.inside = inside;
      rows.push_back(std::move(fast));
    }
    // Remove mode writes to its tree: a tree of its own, the same but with
    // near misses for carriers, so that every run finds it as the first did;
    // the read-only scan of that tree beside it.
    const std::string readOnlyClean = "kestrum --headless, no carriers";
    const std::string removeClean = "kestrum /R --remove-all, the same";
    if (o.remove) {
      bench::TreeSpec cleanSpec = spec;
      cleanSpec.carriers = false;
      uint32_t none = 0;
      std::vector<std::string> onClean = scan;
      onClean[3] = "C=" + PrepareTree(o, cleanSpec, none);
      rows.push_back({readOnlyClean, with(onClean, {}), "floor walker", all, cores});
      rows.back().carriers = 0;
      std::vector<std::string> removing = with(onClean, {"--unattended", "--remove-all"});
      removing.push_back("/R");
      rows.push_back({removeClean, removing, "floor walker", all, cores});
      rows.back().carriers = 0;
    }
    if (haveYara) {
      rows.push_back(
          {"yara -r -p 1", {"yara", "-r", "-p", "1", rule, tree}, "floor walker", "", cores});
    }

    const std::string loadBefore = Load();
    if (!RunRows(rows, o.reps, errPath)) return 1;
    std::cout
        << "\n"
        << spec.files << " files in " << spec.folders << " folders, " << carriers
        << " carriers; median of " << o.reps << " runs on the warm tree, in turns;"
        << " x floor: against the row named in the code (2 cores, 1 core: the floor on as many;"
        << " tmux: headless on the same clock); " << loadBefore << " before, " << Load()
        << " after:\n";
    Print(rows, spec.files);
    if (const Row* ro = Find(rows, readOnlyClean), *rm = Find(rows, removeClean); ro && rm) {
      std::printf("  remove mode: %.2f x the read-only scan of the same tree\n",
                  MedianWall(*rm) / std::max(MedianWall(*ro), 1e-9));
    }
    for (const Row& r : rows) {
      // The terminal's count is on its screen, not on standard output.
      if (!r.label.starts_with("kestrum") || !r.rss || !r.inside.empty()) continue;
      const long held = r.carriers >= 0 ? r.carriers : static_cast<long>(carriers);
      if (r.found != held) {
        std::cout << "  note: " << r.label << " found " << r.found << ", the tree holds " << held
                  << " (see " << errPath << ")\n";
      }
    }
  }
  if (o.startup && !StartUp(o, cores, errPath0(o))) return 1;
  if (!haveYara) std::cout << "\n(yara is not installed: its row is left out)\n";
  return 0;
}
