#include "app/demo_drive.h"

#include <stdlib.h>

#include <fstream>
#include <system_error>

#include "app/signal_cleanup.h"
#include "machine/core/host_error.h"

namespace kestrum::app {

namespace {

using machine::HostError;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A clean COM-like program: "MOV AX,4C00h / INT 21h" (end the program) and a
// text tail, padded to `size` bytes.
std::string CleanCom(const std::string& text, size_t size) {
  std::string out = Bytes({0xB8, 0x00, 0x4C, 0xCD, 0x21}) + text;
  out.resize(size, '\0');
  return out;
}

// A COM-like file that starts with a near jump but is no match: the jump
// lands far from the file's end.
std::string JumpingCom(size_t size) {
  const uint16_t displacement = 0x40;
  std::string out = Bytes({0xE9, displacement & 0xFF, displacement >> 8});
  out.resize(displacement + 3, '\0');
  out += Bytes({0xB8, 0x00, 0x4C, 0xCD, 0x21});
  out.resize(size, '\0');
  return out;
}

// An EXE-like file: the "MZ" signature, a 32-byte header, zero filler.
std::string CleanExe(size_t size) {
  std::string out(size, '\0');
  out[0] = 'M';
  out[1] = 'Z';
  out[2] = static_cast<char>(size % 512);
  out[3] = static_cast<char>((size % 512) >> 8);
  out[4] = static_cast<char>((size + 511) / 512);
  out[8] = 2;  // header paragraphs
  return out;
}

// A synthetic look-alike of the signature, not a virus: a near jump to
// displacement D at offset 0, the four probe bytes 90 51 BE 01 at D+7, and
// zero filler around them. `tail` is size - D, inside 2251..2499.
std::string SignatureLookAlike(uint16_t displacement, uint16_t tail) {
  std::string out = Bytes({0xE9, displacement & 0xFF, displacement >> 8});
  out += "Sample host program text.";
  out.resize(static_cast<size_t>(displacement) + tail, '\0');
  const size_t probe = static_cast<size_t>(displacement) + 7;
  out.replace(probe, 4, Bytes({0x90, 0x51, 0xBE, 0x01}));
  return out;
}

constexpr const char* kReadme =
    "KESTRUM demo drive\r\n"
    "\r\n"
    "This drive was made for this run only and is removed when it ends.\r\n"
    "Some programs here carry the signature bytes of \"Big Morlap\" in\r\n"
    "otherwise empty filler; none of them holds any virus code.\r\n"
    "Run with /R to be asked about each of them.\r\n";

// Enough ordinary files that the drive's root gets a progress bar (it needs
// 38 countable files), in a few folders so that the bar moves as they pass.
void AddOrdinaryFiles(std::vector<DemoFile>& files) {
  static const char* const kTools[] = {"ATTRIB", "CHKDSK", "DISKCOPY", "FIND", "LABEL",
                                       "MORE",   "PRINT",  "SUBST",    "TREE", "XCOPY"};
  size_t size = 700;
  for (const char* name : kTools) {
    files.push_back({std::string("TOOLS/") + name + ".COM",
                     CleanCom(std::string(name) + " from the demo drive.$", size), false});
    size += 310;
  }
  static const char* const kGames[] = {"CHESS", "SNAKE", "GOLF", "PINBALL", "SOLITAIR", "TANKS"};
  size = 4000;
  for (const char* name : kGames) {
    files.push_back({std::string("GAMES/ARCADE/") + name + ".EXE", CleanExe(size), false});
    size += 1536;
  }
  static const char* const kDocs[] = {"INSTALL", "LICENSE", "HISTORY", "FAQ",      "ORDER",
                                      "VENDORS", "SUPPORT", "CHANGES", "HARDWARE", "TIPS"};
  for (const char* name : kDocs) {
    files.push_back({std::string("DOCS/") + name + ".TXT",
                     std::string(name) + ": notes that came with the demo programs.\r\n", false});
  }
  files.push_back({"DOCS/MANUAL.DOC", std::string(3000, ' '), false});
  files.push_back({"UTILS/DRIVER.SYS", CleanCom("Driver.$", 1200), false});
  files.push_back({"UTILS/OLD/MENU.BAT", "@ECHO OFF\r\nECHO Demo menu\r\n", false});
}

}  // namespace

std::vector<DemoFile> DemoFiles() {
  std::vector<DemoFile> files = {
      {"README.TXT", kReadme, false},
      {"HELLO.COM", CleanCom("Hello from the demo drive.$", 180), false},
      {"EDITOR.EXE", CleanExe(6144), false},
      {"CLOCK.COM", JumpingCom(5000), false},
      {"GAMES/TETRIX.COM", SignatureLookAlike(1500, 2300), true},
      {"GAMES/MAZE.COM", CleanCom("Maze.$", 2600), false},
      {"GAMES/CARDS.EXE", CleanExe(12000), false},
      {"UTILS/LISTER.COM", SignatureLookAlike(800, 2251), true},
      {"UTILS/SORTER.COM", CleanCom("Sorter.$", 900), false},
      {"UTILS/OLD/BACKUP.COM", SignatureLookAlike(3000, 2499), true},
      {"UTILS/OLD/NOTES.TXT", "Old utilities kept for reference.\r\n", false},
  };
  AddOrdinaryFiles(files);
  return files;
}

DemoDrive::DemoDrive() {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) throw HostError(machine::host_status::kSoftware, "no temporary directory for --demo");
  std::string pattern = (base / "kestrum-demo-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    throw HostError(machine::host_status::kSoftware,
                    "cannot make the demo folder in " + base.string());
  }
  root_ = pattern;
  // A signal that ends the run (the terminal closed, Ctrl-C in a shell) takes
  // the folder with it too.
  signal_cleanup::RemoveOnSignal(root_.string());
  try {
    std::filesystem::create_directories(driveDir());
    std::filesystem::create_directories(programDir());
    for (const DemoFile& file : DemoFiles()) {
      const std::filesystem::path target = driveDir() / file.path;
      std::filesystem::create_directories(target.parent_path());
      std::ofstream out(target, std::ios::binary | std::ios::trunc);
      out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
      out.close();
      if (!out) throw HostError(machine::host_status::kSoftware, "cannot write " + target.string());
    }
  } catch (const std::filesystem::filesystem_error& e) {
    signal_cleanup::Forget();
    std::filesystem::remove_all(root_, ec);
    throw HostError(machine::host_status::kSoftware,
                    std::string("cannot fill the demo folder: ") + e.what());
  } catch (...) {
    signal_cleanup::Forget();
    std::filesystem::remove_all(root_, ec);
    throw;
  }
}

DemoDrive::~DemoDrive() {
  signal_cleanup::Forget();
  std::error_code ec;
  std::filesystem::remove_all(root_, ec);
}

void DemoDrive::Attach(machine::MachineConfig& config) const {
  config.drives.push_back(machine::DriveSpec{'C', {driveDir().string()}, false, false, false});
  if (config.programDir.empty()) config.programDir = programDir().string();
  if (config.programArgs.empty()) config.programArgs.push_back("C:\\");
}

}  // namespace kestrum::app
