/*
 * Looks over the program's parameters for two slips: a host option placed among them, and a host
 * path where the program wants a drive. MisplacedOptions only builds a warning text, while
 * RefuseHostPaths ends the run through cli_drives::Usage with a command line the user can paste.
 * The helpers decide in turn whether a parameter is a DOS target, a group of switches or an
 * existing host path, and what kind of file that path names. Nothing is kept between calls; the
 * file system and HOME are read on each one.
 */
#include "app/cli_hints.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "app/cli_drives.h"
#include "app/manual.h"

namespace kestrum::app::cli_hints {

namespace {

namespace fs = std::filesystem;

// Changes ASCII letters only, so the bytes of a UTF-8 name pass through untouched.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A letter and a colon are enough: "c:" and "C:\GAMES" both count, a lone "C" does not.
bool IsDosTarget(const std::string& param) {
  const char c = param.empty() ? 0 : param[0];
  return param.size() >= 2 && param[1] == ':' && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
}

// Only the program's switches: /R, /EX, /COMP, /FR in any case and order.
bool IsSwitches(const std::string& param) {
  std::string rest = Upper(param);
  // Without this an empty parameter would skip the loop and count as switches.
  if (rest.empty()) return false;
  while (!rest.empty()) {
    bool matched = false;
    // Strips one switch per round: "/comp/r" loses /COMP, then /R, and passes; "/root" loses /R
    // and fails on "OOT". No switch is the start of another, so their order here does not matter.
    for (const char* sw : {"/COMP", "/EX", "/FR", "/R"}) {
      const std::string s = sw;
      if (rest.compare(0, s.size(), s) == 0) {
        rest.erase(0, s.size());
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}

// The host path a parameter names, with ~ expanded; empty when it does not
// look like one or names nothing on the host.
std::string HostPathOf(const std::string& param) {
  // Comes first because switches hold a slash too, and a host folder could be called /EX.
  if (IsSwitches(param)) return "";
  std::string path = param;
  if (path == "~" || path.rfind("~/", 0) == 0) {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return "";
    // The slash after ~ is kept: with HOME=/home/u, "~/dos" becomes "/home/u/dos".
    path = home + path.substr(1);
  } else if (path.find('/') == std::string::npos) {
    return "";  // a plain name is a DOS name in the current directory
  }
  // With an error code the check does not throw; a path that cannot be examined counts as absent.
  std::error_code ec;
  return fs::exists(path, ec) ? path : "";
}

bool LooksLikeImage(const fs::path& file) {
  const std::string ext = Upper(file.extension().string());
  for (const char* known : {".IMG", ".IMA", ".VFD", ".FLP", ".DSK", ".HDD"}) {
    if (ext == known) return true;
  }
  std::error_code ec;
  const uintmax_t size = fs::file_size(file, ec);
  // Without a known extension, the size must be whole 512-byte sectors and at least 163840 bytes
  // (320 sectors).
  return !ec && size >= 160 * 1024 && size % 512 == 0;
}

bool ValidShortName(const std::string& name) {
  const size_t dot = name.find('.');
  const std::string base = name.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  // The split is at the first dot, so a second one lands in the extension: "A.B.C" is refused
  // here.
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) {
    return false;
  }
  for (char c : base + ext) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '-')) {
      return false;
    }
  }
  return true;
}

// The command line up to the program's parameters, as the user gave it.
std::string HostPart(const std::vector<std::string>& args, size_t programSize) {
  std::string out = "kestrum";
  // Relies on the parameters being the tail of args: of 5 words with 2 parameters, the first 3 are
  // kept. Adding rather than subtracting keeps the unsigned sum from wrapping.
  for (size_t i = 0; i + programSize < args.size(); ++i) out += " " + ShellWord(args[i]);
  return out;
}

}  // namespace

std::string ShellWord(const std::string& text) {
  // Empty text must be quoted as '', or the shell would drop the word.
  bool plain = !text.empty();
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::string("_./=:,+-@%").find(c) != std::string::npos;
    if (!ok) plain = false;
  }
  if (plain) return text;
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
  // opens them again.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string MisplacedOptions(const std::vector<std::string>& program) {
  std::string names;
  for (const std::string& param : program) {
    std::string name;
    if (param.size() > 2 && param.compare(0, 2, "--") == 0) {
      // Cuts out what lies between the dashes and the equals sign: in "--drive=X" that sign is at
      // 7, which leaves 5 characters, "drive".
      name = param.substr(
          2, param.find('=') == std::string::npos ? std::string::npos : param.find('=') - 2);
      if (!manual::FindHostOption(name)) continue;
      name = "--" + name;
    } else if (param.size() == 2 && param[0] == '-' && manual::FindHostAlias(param[1])) {
      name = param;
    } else {
      continue;
    }
    names += (names.empty() ? "" : ", ") + name;
  }
  if (names.empty()) return "";
  return "warning: " + names +
         " after the program's parameters went to the program; host options come first";
}

void RefuseHostPaths(const std::vector<std::string>& args,
                     const std::vector<std::string>& program) {
  std::vector<std::string> paths;
  for (const std::string& param : program) {
    // One DOS target anywhere clears the whole line, even when host paths were collected before
    // it.
    if (IsDosTarget(param)) return;
    if (std::string path = HostPathOf(param); !path.empty()) paths.push_back(path);
  }
  if (paths.empty()) return;
  if (paths.size() > 1) {
    std::string names, words;
    for (const std::string& p : paths) {
      // The last path is known by its address, not its text, since the same path may be given
      // twice.
      names += (names.empty() ? "" : (&p == &paths.back() ? " and " : ", ")) + p;
      words += " " + ShellWord(p);
    }
    // Usage does not return, so the code below deals with exactly one path.
    cli_drives::Usage(names + " are host paths; the program sees only DOS drives. To scan them: " +
                      "kestrum batch" + words);
  }
  const std::string& path = paths.front();
  const std::string host = HostPart(args, program.size());
  std::error_code ec;
  std::string scan;
  std::string what = "host folder";
  if (fs::is_directory(path, ec)) {
    scan = host + " --drive C=" + ShellWord(path) + " 'C:\\'";
  } else if (LooksLikeImage(path)) {
    what = "host file";
    scan = host + " --drive A=" + ShellWord(path) + ",ro A:";
  } else {
    what = "host file";
    const fs::path file(path);
    const std::string dir = file.has_parent_path() ? file.parent_path().string() : ".";
    const std::string name = file.filename().string();
    // "/tmp/game.com" gives --drive C=/tmp 'C:\GAME.COM'; a name that fails the short-name test
    // gives 'C:\', the whole folder.
    scan = host + " --drive C=" + ShellWord(dir) + " " +
           ShellWord("C:\\" + (ValidShortName(name) ? Upper(name) : ""));
  }
  cli_drives::Usage(path + " is a " + what +
                    "; the program sees only DOS drives. To scan it: " + scan);
}

}  // namespace kestrum::app::cli_hints
