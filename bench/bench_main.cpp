// kestrum_bench: the headless scan against the floor of a native walker and
// against YARA, side by side on the same warm tree.
//
//   kestrum_bench [--sizes FILESxFOLDERS,...] [--reps N] [--work DIR]
//                 [--kestrum PATH] [--no-yara]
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
};

struct Row {
  std::string label;
  std::vector<bench::Measure> runs;
  long found = -1;
};

[[noreturn]] void Usage(const std::string& why) {
  std::cerr << "kestrum_bench: " << why << "\n"
            << "usage: kestrum_bench [--sizes FILESxFOLDERS,...] [--reps N] [--work DIR]\n"
            << "                     [--kestrum PATH] [--no-yara]\n";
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
  const fs::path root = fs::path(o.work) /
                        ("tree-" + std::to_string(spec.files) + "x" + std::to_string(spec.folders));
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

void Print(const std::vector<Row>& rows) {
  const double floorWall = Median([&] {
    std::vector<double> w;
    for (const auto& m : rows[0].runs) w.push_back(m.wallSeconds);
    return w;
  }());
  std::printf("  %-22s %9s %9s %9s %12s %7s %8s\n", "", "wall s", "user s", "sys s", "peak RSS MB",
              "found", "x floor");
  for (const Row& r : rows) {
    std::vector<double> wall, user, sys;
    long rss = 0;
    int status = 0;
    for (const auto& m : r.runs) {
      wall.push_back(m.wallSeconds);
      user.push_back(m.userSeconds);
      sys.push_back(m.sysSeconds);
      rss = std::max(rss, m.peakRssKb);
      if (m.exitStatus != 0) status = m.exitStatus;
    }
    const double w = Median(wall);
    std::printf("  %-22s %9.3f %9.3f %9.3f %12.1f %7ld %8.2f", r.label.c_str(), w, Median(user),
                Median(sys), static_cast<double>(rss) / 1024.0, r.found, w / floorWall);
    if (status != 0) std::printf("   (exit status %d)", status);
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  fs::create_directories(o.work);
  const bool haveYara = o.yara && std::system("command -v yara >/dev/null 2>&1") == 0;
  const std::string rule = std::string(KESTRUM_BENCH_DIR) + "/big_morlap.yar";

  for (const bench::TreeSpec& spec : o.sizes) {
    uint32_t carriers = 0;
    const std::string tree = PrepareTree(o, spec, carriers);
    const fs::path progDir = fs::path(o.work) / "program-drive";
    fs::create_directories(progDir);
    const std::string errPath = (fs::path(o.work) / "kestrum.stderr").string();
    const std::vector<std::string> scan = {
        o.kestrum, "--headless", "--drive", "C=" + tree, "--program-drive", "D=" + progDir.string(),
        "--keys",  "n",          "C:\\"};
    std::vector<std::string> yara = {"yara", "-r", "-p", "1", rule, tree};

    // One untimed round of each warms the page and dentry caches.
    bench::RunFunction([&] { return std::string(); });
    bench::FloorWalk(tree);
    bench::RunProgram(scan, errPath);

    std::vector<Row> rows(haveYara ? 3 : 2);
    rows[0].label = "floor walker";
    rows[1].label = "kestrum --headless";
    if (haveYara) rows[2].label = "yara -r -p 1";
    for (int rep = 0; rep < o.reps; ++rep) {
      bench::Measure f =
          bench::RunFunction([&] { return std::to_string(bench::FloorWalk(tree).matches); });
      rows[0].found = std::atol(f.output.c_str());
      rows[0].runs.push_back(std::move(f));

      bench::Measure k = bench::RunProgram(scan, errPath);
      rows[1].found = FoundByKestrum(k.output);
      k.output.clear();
      rows[1].runs.push_back(std::move(k));

      if (haveYara) {
        bench::Measure y = bench::RunProgram(yara);
        rows[2].found = std::count(y.output.begin(), y.output.end(), '\n');
        y.output.clear();
        rows[2].runs.push_back(std::move(y));
      }
    }
    std::cout << "\n"
              << spec.files << " files in " << spec.folders << " folders, " << carriers
              << " carriers; median of " << o.reps << " runs on the warm tree:\n";
    Print(rows);
    if (rows[1].found != static_cast<long>(carriers)) {
      std::cout << "  note: the scan found " << rows[1].found << ", the tree holds " << carriers
                << " (see " << errPath << ")\n";
    }
  }
  if (!haveYara) std::cout << "\n(yara is not installed: its row is left out)\n";
  return 0;
}
