// The host options, the program's parameters, the machine settings and the
// key names of the input script.
#include <array>

#include "app/manual.h"

namespace kestrum::app::manual {

namespace {

// The row order is the order on the manual page. The placeholder and the completion kind have to
// agree: a flag has nullptr with Value::kNone, and any other row has both. The status option is
// the one row with Value::kChoice, and so the one row whose last field is not null. Names must be
// unique, as must aliases other than 0, because the lookups below return the first match and a
// later duplicate would never be found. Defaults and limits are prose; nothing in this table
// enforces them.
constexpr Option kHostOptions[] = {
    {"drive", 0, "X=PATH[,FLAG]...", Value::kDrive,
     "DOS drive X is the host directory PATH, or the disk image PATH when it is a regular file (a "
     "diskette image, a FAT partition image, or a partitioned hard-disk image: its first FAT "
     "partition), or the archive, compressed file or CD image PATH, or a // string into one "
     "(set.zip//DISK1.IMG), always write-protected. Flags: ro (write-protected), remote (a "
     "network drive), subst (a substituted drive), noimages (a container drive without the disk "
     "images among its members, which a collection scans as items of their own). Given again for A "
     "or B, it queues a further diskette.",
     nullptr},
    {"hdd", 0, "N=IMAGE[,ro]", Value::kHdd,
     "BIOS hard disk 80h+N (N is 0 or 1) is the partitioned image IMAGE; its FAT partitions, "
     "primary and logical, become drive letters from C: on as DOS letters them, skipping the "
     "letters --drive names. With ro the whole disk is write-protected: INT 13h writes and every "
     "write of its "
     "drives fail.",
     nullptr},
    {"program-drive", 0, "X=DIR", Value::kProgramDrive,
     "the program's own drive: the host directory DIR as drive X, holding X:\\KESTRUM.EXE (the "
     "shipped copy is put there when it is missing). Default: $XDG_DATA_HOME/kestrum, else "
     "~/.local/share/kestrum, on the first letter after the highest other drive.",
     nullptr},
    {"start", 0, "X:\\DIR", Value::kWord,
     "the current drive and directory when the program starts (default C:\\)", nullptr},
    {"machine", 0, "FILE", Value::kFile,
     "machine settings from FILE (a regular file of at most 1 MB; a UTF-8 byte order mark at "
     "its start is skipped): one key = value a line, # or ; comments",
     nullptr},
    {"set", 0, "KEY=VALUE", Value::kSetting, "one machine setting; wins over --machine", nullptr},
    {"env", 0, "NAME=VALUE", Value::kWord,
     "one DOS environment variable (default PATH is the program drive's root, COMSPEC is "
     "X:\\COMMAND.COM on the program drive)",
     nullptr},
    {"headless", 0, nullptr, Value::kNone,
     "no terminal: the screen lives in memory, input comes only from --keys and --answer, every "
     "console line the program finishes is printed on standard output, and each message box, "
     "notice and question the program shows is printed on standard error as one line "
     "\"kestrum: screen: TEXT\"",
     nullptr},
    {"keys", 0, "SCRIPT", Value::kKeys,
     "scripted input (see INPUT SCRIPT); in terminal mode it is used up first, then the real "
     "keyboard and mouse take over",
     nullptr},
    {"screen", 0, "FILE", Value::kFile,
     "when the process ends, write the final screen to FILE (25 lines of 80 characters)", nullptr},
    {"screen-attrs", 0, "FILE", Value::kFile,
     "when the process ends, write the screen's attributes to FILE (25 lines of 80 two-digit "
     "hexadecimal attributes)",
     nullptr},
    {"screen-log", 0, "FILE", Value::kFile,
     "append a snapshot of the screen to FILE each time the program starts to wait and the "
     "screen changed since the last one, and once at the end; snapshots are separated by a line "
     "holding only a form feed",
     nullptr},
    {"screenshot", 0, "FILE.png", Value::kFile,
     "when the process ends, write the final screen to FILE.png as a picture: 640x400 pixels, "
     "the 8x16 text font and the 16-colour palette (blink shown as a bright background, as in "
     "the terminal)",
     nullptr},
    {"record", 0, "FILE.cast", Value::kFile,
     "write the whole run to FILE.cast as an asciicast v2 recording (each screen change with "
     "its time on the machine's clock, UTF-8 with colours) that asciinema play shows again; "
     "written when the process ends",
     nullptr},
    {"findings", 0, "FILE", Value::kFile,
     "write JSON Lines to FILE (- for standard output; console lines then go to standard "
     "error): a finding record per infected file with its DOS path, host or image path, size, "
     "SHA-256 and what became of it, a diskette record per diskette of a series, and a run "
     "record at the end; every record has a \"schema\" field",
     nullptr},
    {"status", 0, "findings", Value::kChoice,
     "findings: end as other scanners do: 0 when nothing was found, 1 when something was (the "
     "piggyback alarm and an active virus included), 2 when nothing was scanned; 64 to 74 "
     "unchanged. Default: the program's own exit code",
     "findings"},
    {"answer", 0, "'TEXT=KEYS'", Value::kWord,
     "whenever the program waits without a time limit and the screen shows TEXT, type KEYS (the "
     "--keys syntax); repeatable, tried in order after --keys",
     nullptr},
    {"unattended", 0, nullptr, Value::kNone,
     "answer every question of the program with its harmless choice: no report viewer, a "
     "further diskette only while queued images remain, Skip at the disposal menu, No to a "
     "memory warning",
     nullptr},
    {"remove-all", 0, nullptr, Value::kNone,
     "with --unattended: All at the disposal menu (remove mode /R) in place of Skip", nullptr},
    {"demo", 0, nullptr, Value::kNone,
     "scan a freshly made demo drive as C: (sample programs in a temporary folder, removed at the "
     "end); with no program parameters it scans C:\\",
     nullptr},
    {"help", 'h', nullptr, Value::kNone, "show this text and end", nullptr},
    {"version", 'V', nullptr, Value::kNone, "show the version and end", nullptr},
};

// Terms are spelled as the program receives them, without a leading --, and the host option
// lookups do not search them. Backslashes are doubled for C++ only: the mask is C:\DOS\*.COM in
// memory, and Roff() makes it C:\eDOS\e*.COM on the manual page.
constexpr Entry kProgramParameters[] = {
    {"TARGET",
     "a drive (A:), a directory (C:\\DOS) or a file mask (C:\\DOS\\*.COM); default: the current "
     "directory"},
    {"/R", "remove mode: ask about each infected file, rename it to .KRX"},
    {"/EX", "examine only .COM, .EXE and .SYS files"},
    {"-", "scan the top directory only"},
    {"/COMP", "end at once"},
    {"/FR", "force the restore of the program file when it was changed"},
};

// The words offered for yes/no settings. The manual page also names on/off, true/false and 1/0 as
// spellings; offering one pair keeps the completion short. The sound and readahead rows list on
// and off instead, to match the defaults they show.
constexpr const char* kBoolean = "yes no";

// The default is text to show, not a value to parse: cmos_disk_types has "from --hdd", and clock
// describes two cases. A key ending in .X is one row for all drive letters. An empty word list
// offers nothing, while "+file" adds host files to the words. Rows marked true must stay together
// at the end, because the manual page prints its introduction to the misbehaving settings once,
// before the first of them, and anything after it reads as belonging there.
constexpr Setting kSettings[] = {
    {"dos_version", "6.22", "6.22 5.0 3.30 20.30",
     "DOS version reported (major.minor; 10.x and 20.x are OS/2 boxes)", false},
    {"memory_kb", "640", "", "conventional memory reported by the BIOS (1 to 640)", false},
    {"video_mode", "3", "0 1 2 3 7", "the text mode (0 to 3); 7 is the monochrome adapter", false},
    {"display", "vga", "mono cga mcga ega vga pga",
     "the display adapter: mono, cga, mcga, ega, vga or pga", false},
    {"mouse", "yes", kBoolean, "a mouse driver is present", false},
    {"windows", "no", kBoolean, "Windows answers the multiplex interrupt", false},
    {"share", "no", kBoolean, "the file-sharing program is resident", false},
    {"vsafe", "none", "none int13 int16",
     "none, int13 or int16: where the resident monitor answers", false},
    {"model_byte", "FC", "FC FE FF", "BIOS model byte at F000:FFFE (hexadecimal)", false},
    {"cmos_disk_types", "from --hdd", "", "CMOS register 12h (hexadecimal)", false},
    {"memory_image", "none", "none +file",
     "a host file loaded into conventional memory from 0000:0000", false},
    {"clock", "host in a terminal, fast headless", "host fast",
     "host; fast: the host's date and time at start, but a wait of the program takes no real "
     "time and moves the clock on by its length, so timings and the report's date stay what "
     "they would be; or a start date and time YYYY-MM-DDTHH:MM:SS (1980 to 2099): a virtual "
     "clock on which waits take no real time. A signal ends a run on any clock",
     false},
    {"free.X", "host", "host",
     "drive X starts with this many bytes free; its files' growth takes from it and their "
     "shrinking gives back; a write that needs more than is left fails as on a full disk",
     false},
    {"handoff", "0", "0 1 2 3",
     "the clean-boot hand-off stage: 0 disables it; 1 and 3 run it before the scan, 2 after",
     false},
    {"sound", "on", "on off", "off silences the speaker (the terminal bell)", false},
    {"readahead", "on", "on off",
     "host drives read the files of the folders being scanned ahead, on threads; off reads each "
     "file only when the program opens it",
     false},
    {"site", "ftp.corvantine.example", "", "the host name on the banner's distribution-site line",
     false},
    {"unpack_member_limit", "512M", "",
     "the most bytes one member of a container (an archive, a compressed file, a CD image) is "
     "unpacked to in memory; a larger member is not scanned and the run record says so (K, M, G; "
     "1M to 4294967295)",
     false},
    {"unpack_total_limit", "1G", "",
     "the most bytes all members of one container are unpacked to together; the members after "
     "the limit is met are not scanned and the run record says so (K, M, G; 1M to 1024G)",
     false},
    {"infect_on_exec", "0", "",
     "a simulated resident infector: every program the machine runs grows by this many bytes at "
     "its end",
     true},
    {"leak.X", "0", "",
     "every file opened on drive X lowers the free space the drive reports by this many bytes, as "
     "a virus riding along on the scan would",
     true},
    {"resident_pattern", "no", kBoolean,
     "the resident virus's code pattern is present in conventional memory", true},
    {"fail.X", "none", "none 154 155 156 157 158 162",
     "a DOS critical error code (154 to 158, 162) that every file creation on drive X fails with",
     true},
    {"crash_after_writes", "0", "",
     "end the process abruptly, as a kill would, just before its N-th write to any host file or "
     "image (0: never)",
     true},
    {"fail_after_writes", "0", "",
     "make the N-th write to any host file or image fail, and go on (0: never)", true},
    {"fail_write_kind", "io", "io full",
     "how that write fails: io, an I/O error (a host drive reports DOS error 31, an image sector "
     "write the disk's write fault); full, a full disk (a host file write takes no bytes, a "
     "creation, rename or other change is refused with DOS error 5; under an image the sector "
     "write fails as with io). A write is a write call, a truncation, a creation, a deletion, a "
     "rename, a folder made or removed, a change of permissions, attribute byte or time stamp, "
     "or a write of consecutive sectors to an image; the machine's own output and its own care "
     "of the program file (placing a shipped copy, giving a bare KESTRUM its name back) are not "
     "counted",
     true},
};

// These are the seven ways to press at least one of three buttons: three alone, three pairs and
// all. The count is written out, so an eighth word does not compile until it is raised. A count
// larger than the list would leave null pointers, from which Expand() would then build strings.
constexpr std::array<const char*, 7> kClickButtons = {
    "left", "right", "middle", "left+right", "left+middle", "right+middle", "all"};

// The run of key names a name belongs to (F1 to F10, Alt-A to Alt-Z, ...), or
// empty for a name that stands alone.
std::string RangeOf(const std::string& name) {
  // Matches F1 to F10: at most three characters with a digit in second place. The size test comes
  // before name[1], so a lone F would be left standing alone.
  if (name.size() <= 3 && name[0] == 'F' && name.size() > 1 && name[1] >= '0' && name[1] <= '9') {
    return "F";
  }
  // Searching backwards from position 0 tests the prefix only. The exact length admits a single
  // character after the dash.
  if (name.size() == 5 && name.rfind("Alt-", 0) == 0) return "Alt";
  // The length keeps Ctrl-Break, which has ten characters, out of the range Ctrl-A to Ctrl-Z, so
  // it is listed by itself.
  if (name.size() == 6 && name.rfind("Ctrl-", 0) == 0) return "Ctrl";
  return "";
}

}  // namespace

// The span views a constexpr table, so it stays valid for the whole run and can be used while
// other globals are still being set up, as kKestrumPage does.
std::span<const Option> HostOptions() {
  return kHostOptions;
}

// Returns ordinary and misbehaving settings in one list, in table order; a caller that wants them
// apart has to test the misbehaviour flag.
std::span<const Setting> Settings() {
  return kSettings;
}

std::span<const Entry> ProgramParameters() {
  return kProgramParameters;
}

// Builds a new vector of 78 names on each call: 15 single keys, 10 function keys, 26 with Alt, 26
// with Ctrl, and Ctrl-Break. The order matters to Expand(), which folds only neighbours into a
// range: a name placed between F5 and F6 would turn F1 to F10 into two ranges.
std::vector<std::string> KeyNames() {
  std::vector<std::string> names = {"Enter", "Esc",  "Space", "Tab",  "Backspace",
                                    "Home",  "End",  "PgUp",  "PgDn", "Up",
                                    "Down",  "Left", "Right", "Ins",  "Del"};
  for (int f = 1; f <= 10; ++f) names.push_back("F" + std::to_string(f));
  for (char c = 'A'; c <= 'Z'; ++c) names.push_back(std::string("Alt-") + c);
  for (char c = 'A'; c <= 'Z'; ++c) names.push_back(std::string("Ctrl-") + c);
  names.push_back("Ctrl-Break");
  return names;
}

std::span<const char* const> ClickButtons() {
  return kClickButtons;
}

// Works on a copy. Text without placeholders comes back unchanged, and a placeholder is replaced
// wherever it occurs. The key list is derived from KeyNames(), so a new key shows up in the manual
// without editing the prose.
std::string Expand(const char* text) {
  std::string out = text;
  auto replace = [&out](const std::string& token, const std::string& with) {
    // The search resumes after the inserted text, so the loop ends even if a replacement were to
    // contain the token itself.
    for (size_t at = out.find(token); at != std::string::npos; at = out.find(token, at)) {
      out.replace(at, token.size(), with);
      at += with.size();
    }
  };
  // Enter, Esc, ... Del, F1 to F10, Alt-A to Alt-Z, Ctrl-A to Ctrl-Z, Ctrl-Break
  std::string keys, group, first, last;
  auto add = [&keys](const std::string& part) { keys += (keys.empty() ? "" : ", ") + part; };
  // Ends the open range, if there is one: a range of one name is written as that name, a longer
  // one as "F1 to F10". An empty first means that no range is open; last may keep an old value,
  // since it is read only while first is set.
  auto closeRange = [&] {
    if (!first.empty()) add(first == last ? first : first + " to " + last);
    first.clear();
  };
  for (const std::string& name : KeyNames()) {
    const std::string own = RangeOf(name);
    // A name that stands alone closes the open range, and so does a change of group. At Alt-A the
    // group changes from F to Alt, so "F1 to F10" is added before the Alt range begins.
    if (own.empty() || own != group) closeRange();
    group = own;
    if (own.empty()) {
      add(name);
    } else {
      // Only the first name of a range sets its start, while each one moves its end.
      if (first.empty()) first = name;
      last = name;
    }
  }
  // Writes out a range that reaches the end of the list. With Ctrl-Break last there is none open,
  // but a list ending in a range would lose it without this call.
  closeRange();
  replace("{KEYS}", keys);
  std::string buttons;
  for (const char* button : kClickButtons)
    buttons += (buttons.empty() ? "" : ", ") + std::string(button);
  // Runs over text that already holds the key names, which is harmless because no key name
  // contains a brace.
  replace("{BUTTONS}", buttons);
  return out;
}

// Expects the bare name, without -- and without a value, and compares it exactly: "drive" is
// found, while "Drive" and "--drive" are not. The result points into the constexpr table, so it
// stays valid and must not be freed.
const Option* FindHostOption(const std::string& name) {
  for (const Option& option : kHostOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

const Option* FindHostAlias(char alias) {
  for (const Option& option : kHostOptions) {
    // The test for 0 matters because 0 marks an option without an alias: without it, a lookup of 0
    // would return the first row, drive. Letter case counts: V finds version, and v finds nothing.
    if (alias != 0 && option.alias == alias) return &option;
  }
  return nullptr;
}

}  // namespace kestrum::app::manual
