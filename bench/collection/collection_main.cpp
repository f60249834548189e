// kestrum_collection_bench: a collection of generated diskette images scanned
// by `kestrum batch --jobs N` and, side by side, by a shell loop that runs
// one headless kestrum per image.
//
//   kestrum_collection_bench [--images N] [--jobs N,...] [--reps N] [--work DIR]
//                            [--kestrum PATH] [--zipped]
//
// With --zipped: the same images once as a folder and once packed in one zip
// file (zip -r, deflated), each scanned by `kestrum batch --jobs N` for the
// largest N, side by side.
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "../child_run.h"
#include "diskette_gen.h"

namespace {

namespace fs = std::filesystem;

// Settings for one invocation. Parse fills jobs on every path that returns, so main may call
// jobs.back() without checking for an empty list.
struct Options {
  bench::CollectionSpec spec;
  std::vector<unsigned> jobs;
  int reps = 3;
  std::string work = (fs::temp_directory_path() / "kestrum-bench").string();
  std::string kestrum = KESTRUM_BINARY;
  bool zipped = false;
};

// Counts the processors in this process's affinity mask, so a run pinned to fewer cores reports
// those and not the whole machine. If the mask can't be read, the answer is 1.
unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return ::sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1;
}

[[noreturn]] void Usage(const std::string& why) {
  std::cerr << "kestrum_collection_bench: " << why << "\n"
            << "usage: kestrum_collection_bench [--images N] [--jobs N,...] [--reps N]\n"
            << "                                [--work DIR] [--kestrum PATH]\n";
  std::exit(64);
}

Options Parse(int argc, char** argv) {
  Options o;
  std::string jobs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the argument after the current option and moves i past it, so the loop doesn't read
    // that value as an option. Usage never returns, which is why the check needs no else.
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(a + " needs a value");
      return argv[++i];
    };
    if (a == "--images") {
      // Text that isn't a number becomes 0 in atoi and is then raised to 1, so at least one image
      // is asked for.
      o.spec.images = static_cast<unsigned>(std::max(1, std::atoi(value().c_str())));
    } else if (a == "--jobs") {
      jobs = value();
    } else if (a == "--reps") {
      o.reps = std::max(1, std::atoi(value().c_str()));
    } else if (a == "--work") {
      o.work = value();
    } else if (a == "--kestrum") {
      o.kestrum = value();
    } else if (a == "--zipped") {
      o.zipped = true;
    } else {
      Usage("unknown option " + a);
    }
  }
  const unsigned cores = UsableCores();
  if (jobs.empty()) {
    for (unsigned n : {1u, 2u, 4u}) {
      // Strictly less, because the core count is appended afterwards and would otherwise appear
      // twice. Four cores give 1, 2, 4; six give 1, 2, 4, 6; one gives just 1.
      if (n < cores) o.jobs.push_back(n);
    }
    o.jobs.push_back(cores);
  } else {
    std::stringstream ss(jobs);
    for (std::string item; std::getline(ss, item, ',');) {
      const int n = std::atoi(item.c_str());
      // Unlike the image and repetition counts, a bad job count stops the program. An empty item,
      // as in "4,,8", reads as 0 and is refused too.
      if (n < 1) Usage("bad job count " + item);
      o.jobs.push_back(static_cast<unsigned>(n));
    }
  }
  return o;
}

// What one run gave: the whole process measured, and from the batch's item
// records the infected items and each child's peak memory.
struct Sample {
  bench::Measure measure;
  long infected = -1;
  long items = 0;
  long childPeakKb = 0;  // the largest child
};

// $1 is the kestrum binary, $2 the image folder and $3 the scratch folder. An exit status of 1
// counts as infected. Each child's own output is discarded, so the final count is the only text
// RunLoop has to parse.
constexpr const char* kLoop = R"SH(cd "$3" || exit 70
export XDG_DATA_HOME="$3/xdg"
n=0
for f in "$2"/*.img; do
  "$1" --headless --unattended --findings - --status findings --drive="A=$f,ro" -- 'A:\' >/dev/null 2>&1
  [ $? -eq 1 ] && n=$((n + 1))
done
echo "$n"
)SH";

Sample RunLoop(const Options& o, const std::string& images, const std::string& scratch) {
  Sample s;
  // The extra "sh" fills $0, so that the three paths after it land in $1 to $3.
  s.measure = bench::RunProgram({"/bin/sh", "-c", kLoop, "sh", o.kestrum, images, scratch});
  s.infected = std::atol(s.measure.output.c_str());
  // Taken from the requested collection size, not counted by the shell; RunBatch counts item
  // records instead.
  s.items = o.spec.images;
  // The loop's own peak is that of its largest child: the shell is smaller.
  s.childPeakKb = s.measure.peakRssKb;
  return s;
}

// Runs one batch scan and tallies its findings file after the child has ended. With folder false,
// the path is passed without --images, which is how main hands over the zip.
Sample RunBatch(const Options& o, const std::string& images, const std::string& scratch,
                unsigned jobs, bool folder = true) {
  const std::string findings = scratch + "/findings.jsonl";
  Sample s;
  std::vector<std::string> argv = {o.kestrum,    "batch", "--jobs", std::to_string(jobs),
                                   "--findings", findings};
  if (folder) argv.push_back("--images");
  argv.push_back(images);
  s.measure = bench::RunProgram(argv, "/dev/null");
  s.infected = 0;
  std::ifstream in(findings);
  for (std::string line; std::getline(in, line);) {
    // The false argument makes a malformed line come back as a discarded value instead of
    // throwing, so the line is skipped and the tally goes on.
    const nlohmann::json r = nlohmann::json::parse(line, nullptr, false);
    if (r.is_discarded() || r.value("type", "") != "item") continue;
    ++s.items;
    if (r.value("result", "") == "infected") ++s.infected;
    s.childPeakKb = std::max(s.childPeakKb, r.value("peak_rss_kb", 0L));
  }
  // Removed once read, so that a later run which writes no findings shows zero items and not this
  // run's records.
  fs::remove(findings);
  return s;
}

// Sorts a copy of the values that get picks out. For an even count it takes the upper of the two
// middle values: 1, 2, 3, 4 gives 3. The list must not be empty, which the minimum of one
// repetition ensures.
template <typename T, typename F>
double Median(const std::vector<T>& v, F get) {
  std::vector<double> values;
  for (const T& x : v) values.push_back(get(x));
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  // The image count is part of the folder name, so collections of different sizes are kept apart.
  // Scratch is a sibling folder, and deleting it at the end leaves the images for the next
  // invocation.
  const std::string images = o.work + "/diskettes-" + std::to_string(o.spec.images);
  const std::string scratch = o.work + "/collection-scratch";
  fs::create_directories(scratch);
  std::cerr << "making or checking " << o.spec.images << " images in " << images << "\n";
  const unsigned carriers = bench::EnsureCollection(images, o.spec);

  std::printf(
      "%u diskette images (1.44 MB FAT12), %u with a carrier; %u usable cores; "
      "medians of %d runs\n\n",
      o.spec.images, carriers, UsableCores(), o.reps);
  if (o.zipped) {
    const std::string zip = images + ".zip";
    if (!fs::exists(zip)) {
      // Packs under a .part name and renames only on success, so an interrupted zip is not taken
      // for a finished one by the exists check above.
      const std::string command = "cd '" + images + "' && zip -qr '" + zip + ".part' . && mv '" +
                                  zip + ".part' '" + zip + "'";
      if (std::system(command.c_str()) != 0) Usage("zip failed: " + command);
    }
    const unsigned n = o.jobs.back();
    std::printf(
        "| collection, kestrum batch --jobs %u | wall | items/s | x folder | infected | "
        "peak RSS per child |\n|---|---|---|---|---|---|\n",
        n);
    double folderRate = 0;
    // The folder goes first because its rate is the divisor for both rows; its own ratio prints as
    // 1.00.
    for (const bool folder : {true, false}) {
      std::vector<Sample> runs;
      for (int r = 0; r < o.reps; ++r) {
        runs.push_back(RunBatch(o, folder ? images : zip, scratch, n, folder));
      }
      const double wall = Median(runs, [](const Sample& s) { return s.measure.wallSeconds; });
      const double rate = o.spec.images / wall;
      if (folder) folderRate = rate;
      const double peak =
          Median(runs, [](const Sample& s) { return static_cast<double>(s.childPeakKb); });
      std::printf("| %s | %.2f s | %.0f | %.2f | %ld of %ld | %.1f MB |\n",
                  folder ? "the images in a folder (--images)" : "the same images in one zip", wall,
                  rate, rate / folderRate, runs.back().infected, runs.back().items, peak / 1024.0);
      std::fflush(stdout);
    }
    fs::remove_all(scratch);
    return 0;
  }
  std::printf("| run | wall | items/s | x loop | 0.7 x N | infected | peak RSS per child |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  double loopRate = 0;
  // Prints one table row; n of 0 marks the shell loop, whose rate becomes the divisor for later
  // rows, so it must come first. If 2000 images take 40 s in the loop and 10 s in a batch, the
  // rates are 50 and 200 and the ratio is 4.00. Infected and item counts come from the last run,
  // not a median.
  auto row = [&](const std::string& label, const std::vector<Sample>& runs, unsigned n) {
    const double wall = Median(runs, [](const Sample& s) { return s.measure.wallSeconds; });
    const double rate = o.spec.images / wall;
    if (n == 0) loopRate = rate;
    const long peak = static_cast<long>(
        Median(runs, [](const Sample& s) { return static_cast<double>(s.childPeakKb); }));
    // Cuts the target to four characters: 4 jobs give "2.80", 16 give "11.2".
    std::string target = n == 0 ? "" : std::to_string(0.7 * n).substr(0, 4);
    std::printf("| %s | %.2f s | %.0f | %.2f | %s | %ld of %ld | %.1f MB |\n", label.c_str(), wall,
                rate, rate / loopRate, target.c_str(), runs.back().infected, runs.back().items,
                static_cast<double>(peak) / 1024.0);
    std::fflush(stdout);
  };
  std::vector<Sample> loop;
  for (int r = 0; r < o.reps; ++r) loop.push_back(RunLoop(o, images, scratch));
  row("shell loop, one kestrum --headless per image", loop, 0);
  for (unsigned n : o.jobs) {
    std::vector<Sample> runs;
    for (int r = 0; r < o.reps; ++r) runs.push_back(RunBatch(o, images, scratch, n));
    row("kestrum batch --jobs " + std::to_string(n), runs, n);
  }
  fs::remove_all(scratch);
  return 0;
}
