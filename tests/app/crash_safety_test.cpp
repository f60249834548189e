// Every write the program makes, cut off before it or failing, leaves the
// user's files and images whole: a seeded sample of cut points per scenario
// here, every cut point with tools/crash-sweep.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/crash_harness.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/shell.h"
#include "tests/system/defences_fixture.h"

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;

const char kClock[] = "clock=2000-01-01T00:00:00";
// The put-aside name CONFIG.<EBh>YS as the host shows it: EBh is δ.
const char kPutAside[] = "CONFIG.\xCE\xB4YS";
const char kOwnConfig[] = "DEVICE=C:\\DOS\\HIMEM.SYS\r\nFILES=30\r\n";
const char kHandoffConfig[] = "SHELL=C:\\TOOLS\\HALDOR.EXE C:/M3 AUTO\r\n\x1A";

struct FixtureFile {
  std::string path;  // relative, '/' between folders
  std::string bytes;
  bool infected;
};

// Carriers of the signature, each with its own bytes, in several folders,
// some under long names, and clean files beside them.
std::vector<FixtureFile> TreeFiles() {
  std::vector<FixtureFile> files;
  const auto carrier = [](const std::string& tag) {
    std::string bytes = SignatureFile();
    bytes.replace(20, tag.size(), tag);  // in the filler, away from the signature
    return bytes;
  };
  const char* infected[] = {"INF.COM",
                            "GAMES/PACMAN.COM",
                            "GAMES/Long Game Name.com",
                            "GAMES/OLD/TETRIS.COM",
                            "GAMES/OLD/another long name.com",
                            "GAMES/OLD/X.COM",
                            "UTIL/LIST.COM",
                            "UTIL/more of the same.com",
                            "UTIL/NC.COM",
                            "UTIL/DEEP/A.COM",
                            "UTIL/DEEP/B.COM",
                            "UTIL/DEEP/a long one here.com"};
  for (const char* path : infected) files.push_back({path, carrier(path), true});
  const char* clean[] = {"README.TXT", "GAMES/SCORES.DAT", "GAMES/OLD/Notes about it.txt",
                         "UTIL/DEEP/C.COM", "UTIL/CLEAN.COM"};
  for (const char* path : clean) {
    std::string bytes = PlainFile(700, 0xB8);
    bytes.replace(10, std::string(path).size(), path);
    files.push_back({path, bytes, false});
  }
  return files;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string{} : path.substr(0, slash + 1);
}

// The bait test's program, left behind when a run is cut off while it runs:
// a name the program draws, in HomeDir, with or without .COM.
bool IsBait(const std::string& path, const std::string& bytes) {
  return path.find('/') == std::string::npos &&
         (bytes.empty() || bytes == "\x90\xCD\x20" || bytes == "\x90\xCD\x20\xCD\x19\x20");
}

// A state without its lines for `name`.
std::string Without(const std::string& state, const std::string& name) {
  std::string out;
  size_t start = 0;
  for (size_t end; (end = state.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = state.substr(start, end - start + 1);
    if (line.rfind(name + " ", 0) != 0) out += line;
  }
  return out;
}

// What the program itself keeps at a root: the report, and in HomeDir the
// settings file and a bait left by a cut.
bool IsProgramOwn(const std::string& path, const std::string& bytes) {
  return path == "HALDOR.RPT" || path == "QZ.INI" || IsBait(path, bytes);
}

// Each fixture file is there under its old name, or (a carrier) under a
// .KRX name in its folder, once, with its bytes; nothing else is there but
// the report.
std::string CheckTree(const std::map<std::string, std::string>& found,
                      const std::vector<FixtureFile>& files = TreeFiles()) {
  std::string faults;
  std::map<std::string, bool> claimed;
  for (const auto& [path, bytes] : found) claimed[path] = false;
  for (const FixtureFile& f : files) {
    std::vector<std::string> places;
    for (const auto& [path, bytes] : found) {
      const bool sameName = path == f.path;
      const bool renamed = f.infected && FolderOf(path) == FolderOf(f.path) &&
                           path.find('/', FolderOf(f.path).size()) == std::string::npos &&
                           Lower(path).ends_with(".krx");
      if ((sameName || renamed) && bytes == f.bytes) places.push_back(path);
      if (sameName && bytes != f.bytes) faults += f.path + " has other bytes; ";
    }
    if (places.size() != 1) {
      faults += f.path + " is there " + std::to_string(places.size()) + " times; ";
    }
    for (const std::string& p : places) claimed[p] = true;
  }
  for (const auto& [path, taken] : claimed) {
    if (!taken && !IsProgramOwn(path, found.at(path))) faults += "unexpected file " + path + "; ";
  }
  return faults;
}

// Every rename the console tells of was made, and no other: the carriers
// under a .KRX name are as many as the result lines that say so, or one more
// when the run ended (a report it could not write) between a rename and its
// result line.
std::string CheckTold(const std::map<std::string, std::string>& found, const std::string& console) {
  size_t told = 0;
  for (const std::string& line : SplitLines(console)) {
    if (line.ends_with(", renamed to *.KRX.")) ++told;
  }
  size_t renamed = 0;
  for (const auto& [path, bytes] : found) {
    if (Lower(path).ends_with(".krx")) ++renamed;
  }
  const bool endedInBetween =
      renamed == told + 1 &&
      console.find("Cannot read or write to target. Unusable media or bad drive.") !=
          std::string::npos;
  if (told == renamed || endedInBetween) return {};
  return std::to_string(told) + " renames told, " + std::to_string(renamed) + " made";
}

// Names, bytes and (host files) permission bits; the report is there or not.
std::string Describe(const std::map<std::string, std::string>& files, const fs::path& root = {}) {
  std::string text;
  for (const auto& [path, bytes] : files) {
    text += path;
    if (path != "HALDOR.RPT") text += " " + std::to_string(std::hash<std::string>{}(bytes));
    struct stat st {};
    if (!root.empty() && ::stat((root / path).c_str(), &st) == 0) {
      text += " " + std::to_string(st.st_mode & 0777);
    }
    text += "\n";
  }
  return text;
}

// QZ.INI cut off between its creation and its 16 bytes: the next run reads
// no record from the empty file and writes the record back with a version
// word of 0. Or cut between its write and its read-only attribute: the next
// run finds the threshold stored and changes nothing.
std::vector<CrashScenario::KnownEnd> IniEnds() {
  return {{"QZ.INI left empty (or written again with version word 0)",
           [](const TempDir& dir, const std::string&) {
             const std::string ini = HostFiles(dir.path() / "prog")["QZ.INI"];
             return ini.empty() || (ini.size() == 16 && ini[14] == 0 && ini[15] == 0);
           }},
          {"QZ.INI whole but left writable", [](const TempDir& dir, const std::string&) {
             struct stat st {};
             return ::stat((dir.path() / "prog/QZ.INI").c_str(), &st) == 0 && st.st_size == 16 &&
                    (st.st_mode & S_IWUSR);
           }}};
}

void Stage(const fs::path& root) {
  for (const FixtureFile& f : TreeFiles()) {
    const fs::path p = root / f.path;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << f.bytes;
  }
}

// A headless run with the program drive in the fixture's "prog" folder and
// the fixed clock; `host` holds the further host options (drives, settings).
std::vector<std::string> HeadlessArgs(const TempDir& dir, const std::vector<std::string>& host,
                                      const std::string& keys,
                                      const std::vector<std::string>& params) {
  std::vector<std::string> args = {"--headless", "--program-drive",
                                   "P=" + (dir.path() / "prog").string(), "--set", kClock};
  args.insert(args.end(), host.begin(), host.end());
  args.insert(args.end(), {"--keys", keys});
  args.insert(args.end(), params.begin(), params.end());
  return args;
}

std::vector<std::string> RemoveAllArgs(const TempDir& dir, const std::string& drive,
                                       const std::string& target) {
  return HeadlessArgs(dir, {"--drive", drive}, "Down Down Enter n n", {target, "/R"});
}

CrashScenario HostTreeScenario() {
  CrashScenario s;
  s.name = "remove mode, All, host folder";
  s.make = [](const TempDir& dir) {
    Stage(dir.path() / "c");
    fs::create_directories(dir.path() / "prog");
    // A hidden, read-only carrier keeps its attributes through the rename.
    fs::permissions(dir.path() / "c/UTIL/NC.COM", fs::perms::owner_write, fs::perm_options::remove);
    return RemoveAllArgs(dir, "C=" + (dir.path() / "c").string(), "C:\\");
  };
  s.checkLeft = [](const TempDir& dir) { return CheckTree(HostFiles(dir.path() / "c")); };
  s.checkTold = [](const TempDir& dir, const std::string& console) {
    return CheckTold(HostFiles(dir.path() / "c"), console);
  };
  s.finalState = [](const TempDir& dir) {
    return Describe(HostFiles(dir.path() / "c"), dir.path() / "c");
  };
  return s;
}

CrashScenario ImageScenario(int fatBits) {
  CrashScenario s;
  const std::string image = fatBits == 12 ? "a.img" : "c.img";
  s.name = "remove mode, All, FAT" + std::to_string(fatBits) + " image";
  s.images = {image};
  s.make = [fatBits, image](const TempDir& dir) {
    const fs::path stage = dir.path() / "stage";
    Stage(stage);
    const std::string img = (dir.path() / image).string();
    const std::string size = fatBits == 12 ? "1440" : fatBits == 16 ? "16384" : "40960";
    ShellStatus("mkfs.fat -C -F " + std::to_string(fatBits) + " " + ShellQuote(img) + " " + size +
                " >/dev/null 2>&1 && MTOOLS_SKIP_CHECK=1 mcopy -s -i " + ShellQuote(img) + " " +
                ShellQuote(stage.string()) + "/* ::");
    fs::remove_all(stage);
    fs::create_directories(dir.path() / "prog");
    return fatBits == 12 ? RemoveAllArgs(dir, "A=" + img, "A:")
                         : RemoveAllArgs(dir, "C=" + img, "C:\\");
  };
  s.checkLeft = [image](const TempDir& dir) { return CheckTree(ImageFiles(dir.path() / image)); };
  s.checkTold = [image](const TempDir& dir, const std::string& console) {
    return CheckTold(ImageFiles(dir.path() / image), console);
  };
  s.finalState = [image](const TempDir& dir) { return Describe(ImageFiles(dir.path() / image)); };
  return s;
}

// A diskette grown as diskettes grow: a long-named folder whose clusters lie
// apart (files were added to the disk between its growths), long-named
// carriers whose long-name slots and short entry fall in two of those
// clusters, and the disk nearly full.
std::vector<FixtureFile> FragmentedFiles() {
  std::vector<FixtureFile> files;
  for (int i = 1; i <= 14; ++i) {
    const std::string path = "Long Folder Of Games/Long Game Name " + std::to_string(i) + ".com";
    std::string bytes = SignatureFile();
    bytes.replace(20, path.size(), path);
    files.push_back({path, bytes, true});
  }
  for (int i = 0; i <= 12; i += 4) {
    const std::string path = "FILL" + std::to_string(i) + ".DAT";
    files.push_back({path, PlainFile(600, static_cast<uint8_t>(i)), false});
  }
  return files;
}

// Every finding the record says was renamed is under a .KRX name, and no
// other: the record matches the disk.
std::string CheckRecordMatchesDisk(const std::map<std::string, std::string>& found,
                                   const fs::path& records) {
  std::ifstream in(records);
  size_t renamed = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"type\":\"finding\"") != std::string::npos &&
        line.find("\"outcome\":\"renamed\"") != std::string::npos) {
      ++renamed;
    }
  }
  size_t onDisk = 0;
  for (const auto& [path, bytes] : found) onDisk += Lower(path).ends_with(".krx");
  if (renamed == onDisk) return {};
  return "the record tells of " + std::to_string(renamed) + " renames, the disk holds " +
         std::to_string(onDisk);
}

CrashScenario FragmentedDisketteScenario() {
  CrashScenario s;
  s.name = "remove mode, All, fragmented nearly full FAT12 diskette";
  s.images = {"a.img"};
  s.make = [](const TempDir& dir) {
    const std::string img = (dir.path() / "a.img").string();
    const std::string m = "MTOOLS_SKIP_CHECK=1 ";
    const std::string folder = "::Long Folder Of Games";
    std::string script = "mkfs.fat -C -F 12 " + ShellQuote(img) + " 1440 >/dev/null 2>&1 && " + m +
                         "mmd -i " + ShellQuote(img) + " " + ShellQuote(folder);
    const std::vector<FixtureFile> files = FragmentedFiles();
    // Each file goes on as it comes: the fillers in the root between the
    // carriers make the folder's next cluster lie apart from the last.
    auto copy = [&](const FixtureFile& f) {
      const fs::path staged = dir.path() / "staged";
      std::ofstream(staged, std::ios::binary) << f.bytes;
      script += " && " + m + "mcopy -i " + ShellQuote(img) + " " + ShellQuote(staged.string()) +
                " " + ShellQuote("::" + f.path);
      ShellStatus(script);
      script = "true";
    };
    copy(files[14]);
    for (int i = 0; i < 14; ++i) {
      copy(files[static_cast<size_t>(i)]);
      if ((i + 1) % 4 == 0) copy(files[static_cast<size_t>(14 + (i + 1) / 4)]);
    }
    // Nearly full: a last file takes all but 8 clusters.
    const std::string free =
        ShellCapture(m + "mdir -i " + ShellQuote(img) +
                     " :: | sed -n 's/.* \\([0-9 ]*\\) bytes free.*/\\1/p' | tr -d ' '");
    const long room = std::atol(free.c_str()) - 8 * 512;
    if (room > 0) {
      dir.Write("big", std::string(static_cast<size_t>(room), 'B'));
      ShellStatus(m + "mcopy -i " + ShellQuote(img) + " " +
                  ShellQuote((dir.path() / "big").string()) + " ::BIG.DAT");
    }
    fs::remove(dir.path() / "big");
    fs::remove(dir.path() / "staged");
    fs::create_directories(dir.path() / "prog");
    std::vector<std::string> args = RemoveAllArgs(dir, "A=" + img, "A:");
    args.insert(args.begin(), {"--findings", (dir.path() / "f.jsonl").string()});
    return args;
  };
  const auto files = [](const TempDir& dir) {
    std::map<std::string, std::string> found = ImageFiles(dir.path() / "a.img");
    found.erase("BIG.DAT");
    return found;
  };
  s.checkLeft = [files](const TempDir& dir) { return CheckTree(files(dir), FragmentedFiles()); };
  s.checkTold = [files](const TempDir& dir, const std::string& console) {
    return CheckTold(files(dir), console) +
           CheckRecordMatchesDisk(files(dir), dir.path() / "f.jsonl");
  };
  s.finalState = [](const TempDir& dir) { return Describe(ImageFiles(dir.path() / "a.img")); };
  // Cut (or failing) between the entry's write and its slots', the carrier
  // whose slots lie in the cluster before keeps its .KRX short name, and the
  // next run's tidy-up deletes the slots that no longer fit it: the long
  // name is gone, the file and its safe name are not.
  s.knownEnds.push_back(
      {"a carrier renamed across two clusters left without its long name",
       [](const TempDir& dir, const std::string& reference) {
         // Each line as its folder, extension and bytes.
         const auto shape = [](const std::string& state) {
           std::multiset<std::string> out;
           for (const std::string& line : SplitLines(state)) {
             const size_t space = line.rfind(' ');
             const size_t dot = line.rfind('.', space);
             if (space == std::string::npos || dot == std::string::npos) {
               out.insert(line);
               continue;
             }
             const std::string path = line.substr(0, space);
             out.insert(FolderOf(path) + Lower(path.substr(path.rfind('.'))) + line.substr(space));
           }
           return out;
         };
         const std::string state = Describe(ImageFiles(dir.path() / "a.img"));
         return shape(state) == shape(reference) && state.find("/LONGGA~") != std::string::npos;
       }});
  return s;
}

// The user's hard disk: its active FAT16 partition is C:, and HomeDir, so the
// bait, QZ.INI and the report go onto the image as well.
CrashScenario HardDiskScenario() {
  CrashScenario s;
  s.name = "remove mode, All, FAT16 partition of a hard disk";
  s.images = {"hdd.img@63"};
  s.make = [](const TempDir& dir) {
    const fs::path stage = dir.path() / "stage";
    Stage(stage);
    constexpr uint32_t kSectors = 16 * 63 * 40, kFirst = 63, kCount = kSectors - kFirst;
    const std::string img = (dir.path() / "hdd.img").string();
    { std::ofstream(img, std::ios::binary).seekp(kSectors * 512 - 1).put('\0'); }
    ShellStatus("mkfs.fat -F 16 --offset=63 " + ShellQuote(img) + " " + std::to_string(kCount / 2) +
                " >/dev/null 2>&1");
    uint8_t mbr[512] = {};
    mbr[0x1BE] = 0x80;  // active
    mbr[0x1BE + 4] = 0x06;
    std::memcpy(mbr + 0x1BE + 8, &kFirst, 4);
    std::memcpy(mbr + 0x1BE + 12, &kCount, 4);
    mbr[510] = 0x55;
    mbr[511] = 0xAA;
    std::fstream(img, std::ios::binary | std::ios::in | std::ios::out)
        .write(reinterpret_cast<const char*>(mbr), 512);
    ShellStatus("MTOOLS_SKIP_CHECK=1 mcopy -s -i " + ShellQuote(img + "@@32256") + " " +
                ShellQuote(stage.string()) + "/* ::");
    fs::remove_all(stage);
    fs::create_directories(dir.path() / "prog");
    return HeadlessArgs(dir, {"--hdd", "0=" + img}, "Down Down Enter n", {"C:\\", "/R"});
  };
  s.checkTold = [](const TempDir& dir, const std::string& console) {
    return CheckTold(ImageFiles(dir.path() / "hdd.img@63"), console);
  };
  s.checkLeft = [](const TempDir& dir) { return CheckTree(ImageFiles(dir.path() / "hdd.img@63")); };
  s.finalState = [](const TempDir& dir) { return Describe(ImageFiles(dir.path() / "hdd.img@63")); };
  // The image's QZ.INI as a cut can leave it (see IniEnds), or a bait.
  s.knownEnds = {
      {"QZ.INI left empty (or written again with version word 0)",
       [](const TempDir& dir, const std::string& reference) {
         std::map<std::string, std::string> files = ImageFiles(dir.path() / "hdd.img@63");
         const std::string ini = files["QZ.INI"];
         return (ini.empty() || (ini.size() == 16 && ini[14] == 0 && ini[15] == 0)) &&
                Without(Describe(files), "QZ.INI") == Without(reference, "QZ.INI");
       }},
      {"a bait left in HomeDir by a cut during the bait test",
       [](const TempDir& dir, const std::string& reference) {
         std::map<std::string, std::string> files = ImageFiles(dir.path() / "hdd.img@63");
         const size_t before = files.size();
         std::erase_if(files, [](const auto& f) { return IsBait(f.first, f.second); });
         return files.size() < before && Describe(files) == reference;
       }}};
  return s;
}

// `infected`: the program file as found; `saved`: the size VIR-CODE gets.
CrashScenario SelfRestoreScenario(const std::string& how, const std::string& infected,
                                  size_t saved) {
  CrashScenario s;
  s.name = "self-restore, code " + how;
  s.make = [infected](const TempDir& dir) {
    dir.Write("prog/KESTRUM.EXE", infected);
    dir.Write("c/README.TXT", "nothing to see\r\n");
    return HeadlessArgs(dir, {"--drive", "C=" + (dir.path() / "c").string()}, "Enter n", {"C:\\"});
  };
  s.checkLeft = [infected](const TempDir& dir) {
    const std::map<std::string, std::string> prog = HostFiles(dir.path() / "prog");
    std::string faults;
    int copies = 0;
    for (const char* name : {"KESTRUM.EXE", "KESTRUM"}) {
      const auto it = prog.find(name);
      if (it == prog.end()) continue;
      ++copies;
      if (it->second != infected && it->second != ShippedBytes()) {
        faults += std::string(name) + " is neither the infected nor the restored file (" +
                  std::to_string(it->second.size()) + " bytes); ";
      }
    }
    if (copies != 1) faults += "the program file is there " + std::to_string(copies) + " times; ";
    return faults;
  };
  s.finalState = [](const TempDir& dir) {
    std::map<std::string, std::string> files = HostFiles(dir.path() / "prog");
    std::map<std::string, std::string> kept;
    for (const char* name : {"KESTRUM.EXE", "KESTRUM", "QZ.INI"}) {
      if (files.count(name)) kept[name] = files[name];
    }
    return Describe(kept) + Describe(HostFiles(dir.path() / "c"));
  };
  s.knownEnds = IniEnds();
  // A failed write of VIR-CODE: the restore goes on without it, as described,
  // and the next run finds the file restored.
  s.knownEnds.push_back({"VIR-CODE missing or short after a failed write of it",
                         [saved](const TempDir& dir, const std::string&) {
                           std::map<std::string, std::string> c = HostFiles(dir.path() / "c");
                           return HostFiles(dir.path() / "prog")["KESTRUM.EXE"] == ShippedBytes() &&
                                  c["VIR-CODE"].size() < saved;
                         }});
  return s;
}

CrashScenario HandoffScenario(int stage) {
  CrashScenario s;
  s.name = "hand-off stage " + std::to_string(stage);
  s.make = [stage](const TempDir& dir) {
    dir.Write("c/TOOLS/HALDOR.EXE", "MZ");
    if (stage == 2) {
      dir.Write("c/CONFIG.SYS", kOwnConfig);
    } else {
      dir.Write("c/CONFIG.SYS", kHandoffConfig);
      dir.Write(std::string("c/") + kPutAside, kOwnConfig);
    }
    fs::create_directories(dir.path() / "prog");
    return HeadlessArgs(dir,
                        {"--drive", "C=" + (dir.path() / "c").string(), "--set",
                         "handoff=" + std::to_string(stage), "--env", "PATH=C:\\TOOLS"},
                        "n", {"C:\\"});
  };
  // The user's own CONFIG.SYS is always there, as itself or put aside.
  s.checkLeft = [](const TempDir& dir) {
    const std::map<std::string, std::string> c = HostFiles(dir.path() / "c");
    std::string faults;
    bool own = false;
    for (const std::string name : {"CONFIG.SYS", kPutAside}) {
      const auto it = c.find(name);
      if (it == c.end()) continue;
      own = own || it->second == kOwnConfig;
      const bool created = name == "CONFIG.SYS" && it->second.empty();  // not yet written
      if (it->second != kOwnConfig && it->second != kHandoffConfig && !created) {
        faults += name + " holds something else: " + it->second + "; ";
      }
    }
    if (!own) faults += "the own CONFIG.SYS is gone; ";
    return faults;
  };
  s.finalState = [](const TempDir& dir) { return Describe(HostFiles(dir.path() / "c")); };
  // Cut off between putting CONFIG.SYS aside and writing the new one: the own
  // file stays put aside, and stage 2 then changes nothing, as it does
  // whenever a put-aside copy exists; stage 3 puts it back.
  s.knownEnds.push_back({"own CONFIG.SYS put aside, none or an empty one in its place",
                         [](const TempDir& dir, const std::string&) {
                           std::map<std::string, std::string> c = HostFiles(dir.path() / "c");
                           return c[kPutAside] == kOwnConfig && c["CONFIG.SYS"].empty();
                         }});
  return s;
}

CrashScenario ThresholdScenario() {
  CrashScenario s;
  s.name = "memory threshold answer";
  s.make = [](const TempDir& dir) {
    dir.Write("c/README.TXT", "nothing to see\r\n");
    fs::create_directories(dir.path() / "prog");
    return HeadlessArgs(dir,
                        {"--drive", "C=" + (dir.path() / "c").string(), "--set", "memory_kb=600"},
                        "y n", {"C:\\"});
  };
  s.checkLeft = [](const TempDir& dir) {
    const std::map<std::string, std::string> c = HostFiles(dir.path() / "c");
    return c.size() == 1 && c.begin()->first == "README.TXT" ? std::string{}
                                                             : std::string("C: changed; ");
  };
  s.finalState = [](const TempDir& dir) {
    std::map<std::string, std::string> files = HostFiles(dir.path() / "prog");
    std::map<std::string, std::string> kept;
    if (files.count("QZ.INI")) kept["QZ.INI"] = files["QZ.INI"];
    return Describe(kept, dir.path() / "prog");
  };
  s.knownEnds = IniEnds();
  return s;
}

class CrashSafety : public testing::TestWithParam<std::function<CrashScenario()>> {};

TEST_P(CrashSafety, NoCutOffOrFailedWriteLosesAnything) {
  KESTRUM_REQUIRE_TOOLS("fsck.fat", "mkfs.fat", "mcopy");
  const CrashScenario scenario = GetParam()();
  const SweepResult result = Sweep(scenario, SweepOptionsFromEnvironment());
  // The figures the reliability notes quote come from the full sweep.
  std::cout << "[ sweep ] " << scenario.name << ": " << result.writes << " writes, "
            << result.cutsTried << " cut points, " << result.failsTried << " failing writes, "
            << result.faults.size() << " faults";
  for (const auto& [name, count] : result.knownEnds) std::cout << "; " << name << ": " << count;
  for (const auto& [kind, count] : result.leftovers) {
    std::cout << "; fsck.fat after the cut, tidied by the next run: " << kind << ": " << count;
  }
  if (result.otherDialogue) std::cout << "; questions changed: " << result.otherDialogue;
  std::cout << "\n";
  EXPECT_GT(result.writes, 0u);
  for (size_t i = 0; i < result.faults.size() && i < 10; ++i) ADD_FAILURE() << result.faults[i];
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, CrashSafety,
    testing::Values(
        HostTreeScenario, [] { return ImageScenario(12); }, [] { return ImageScenario(16); },
        [] { return ImageScenario(32); }, HardDiskScenario, FragmentedDisketteScenario,
        [] { return SelfRestoreScenario("appended", AppendedInfection(1000), 1028); },
        [] {
          return SelfRestoreScenario("in front", ForeignCode(4100, 'P') + ShippedBytes(), 4100);
        },
        [] { return HandoffScenario(2); }, [] { return HandoffScenario(3); }, ThresholdScenario));

}  // namespace
}  // namespace kestrum::test
