// The machine settings: every key of `--machine FILE` and `--set KEY=VALUE`,
// each value checked in full before it is taken. A bad key or value is a
// usage error that names both, so that a typo never runs a different machine
// from the one the user asked for.
#include "machine/pc/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <system_error>

#include "machine/core/host_error.h"

namespace machine {

// Turns key and value text into fields of Settings, one pair at a time. LoadSettingsFile cuts a
// file into pairs and hands each to ApplySetting, which tries the per-drive keys first and then a
// table of handlers. The handlers use small parsers that return false on bad text, and a refusal
// ends in a HostError, to which the file loader adds path and line. Pairs take effect in order: a
// later one replaces an earlier one, and those before a bad one stay applied. Per-drive values sit
// in arrays indexed by drive, from which DrivePolicyFor gathers one drive's policy.
DrivePolicySettings Settings::DrivePolicyFor(char letter) const {
  const int i = DriveIndex(letter);
  // This test must come before the cast, which would turn a negative index into a huge one. A
  // letter outside the 26 drives gets a default-built policy.
  if (i < 0 || i >= 26) return {};
  const auto index = static_cast<size_t>(i);
  return DrivePolicySettings{freeBytes[index], leakBytes[index], failCode[index]};
}

namespace {

// Since this never returns, code after a failed check can rely on the value being good, as the
// display handler does when it uses its iterator. The message reads, for instance: machine setting
// memory_kb = '700': wants 1 to 640.
[[noreturn]] void Bad(const std::string& key, const std::string& value, const std::string& want) {
  throw HostError(host_status::kUsage, "machine setting " + key + " = '" + value + "': " + want);
}

// Changes A to Z only, whatever the locale, and works on a copy, so callers still have the user's
// spelling for their messages.
std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A whole decimal number in [low, high]; no sign, no spaces, no suffix.
template <typename T>
bool ParseDecimal(const std::string& text, T low, T high, T& out) {
  // The largest 64-bit number has 20 digits, and leading zeros count towards that length.
  if (text.empty() || text.size() > 20) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Twenty digits can still be too many for 64 bits: 18446744073709551616 sets ec and is refused,
  // not wrapped.
  if (ec != std::errc{} || end != text.data() + text.size()) return false;
  // The range is tested in 64 bits, before the narrowing cast: 256 for a uint8_t is refused here
  // and would otherwise become 0. Both bounds must be zero or more, or their casts would give huge
  // numbers. `out` is written only on success, so callers can pass a settings field directly.
  if (value < static_cast<uint64_t>(low) || value > static_cast<uint64_t>(high)) return false;
  out = static_cast<T>(value);
  return true;
}

// One or two hexadecimal digits, optionally after 0x or before h: FC, 0xFC, FCh.
bool ParseHexByte(std::string text, uint8_t& out) {
  // Only one of the two marks is taken off, so 0xFCh becomes FCh and fails the length test below.
  // The size tests leave a bare 0x or h as it is, and the parse then refuses it.
  if (text.size() > 2 && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0)) {
    text = text.substr(2);
  } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    text.pop_back();
  }
  // Two digits at most keep the value within FF, so the cast below loses nothing; 0FCh is refused
  // for its third digit.
  if (text.empty() || text.size() > 2) return false;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // from_chars stops at the first character that is no digit: 1g yields 1, and only the end test
  // refuses it.
  if (ec != std::errc{} || end != text.data() + text.size()) return false;
  out = static_cast<uint8_t>(value);
  return true;
}

bool ParseBool(const std::string& text, bool& out) {
  const std::string v = Lower(text);
  if (v == "yes" || v == "on" || v == "true" || v == "1") {
    out = true;
    return true;
  }
  if (v == "no" || v == "off" || v == "false" || v == "0") {
    out = false;
    return true;
  }
  // Any other word leaves `out` as it was, which matters because Switch passes the settings field
  // itself.
  return false;
}

// DOS reports the minor version as hundredths: 6.2 is 6.20, 3.3 is 3.30.
bool ParseDosVersion(const std::string& text, uint8_t& major, uint8_t& minor) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return false;
  std::string minorText = text.substr(dot + 1);
  // A single digit counts tenths, so 6.2 gives 20 while 6.02 gives 2. Text after a second dot
  // stays in the minor part, so 6.2.2 fails on length.
  if (minorText.size() == 1) minorText += '0';
  if (minorText.size() != 2) return false;
  return ParseDecimal<uint8_t>(text.substr(0, dot), 1, 99, major) &&
         ParseDecimal<uint8_t>(minorText, 0, 99, minor);
}

bool IsLeap(unsigned year) {
  // Within the accepted years the century rule matters only for 2000, which is a leap year because
  // 400 divides it.
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// YYYY-MM-DDTHH:MM:SS within the dates DOS can hold (1980 to 2099).
bool ParseClockStart(const std::string& text, ClockStart& out) {
  // The length test comes first because it makes the fixed positions below valid.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return false;
  }
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!ParseDecimal<uint16_t>(text.substr(0, 4), 1980, 2099, year) ||
      !ParseDecimal<uint8_t>(text.substr(5, 2), 1, 12, month) ||
      !ParseDecimal<uint8_t>(text.substr(8, 2), 1, 31, day) ||
      !ParseDecimal<uint8_t>(text.substr(11, 2), 0, 23, hour) ||
      !ParseDecimal<uint8_t>(text.substr(14, 2), 0, 59, minute) ||
      !ParseDecimal<uint8_t>(text.substr(17, 2), 0, 59, second)) {
    return false;
  }
  static constexpr uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The day has passed only a general limit of 31. The month is known to be 1 to 12, so the index
  // is in range: 1996-02-29 passes with 28 + 1 days, 1995-02-29 does not.
  const unsigned last = kDays[month - 1] + ((month == 2 && IsLeap(year)) ? 1U : 0U);
  if (day > last) return false;
  out = ClockStart{year, month, day, hour, minute, second};
  return true;
}

// A host name on the banner: printable ASCII without spaces.
bool IsSiteName(const std::string& text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    // Bytes from 80h up fail whether char is signed or not: they are either negative, and so below
    // the space, or above the tilde.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

using Handler = std::function<void(Settings&, const std::string& key, const std::string& value)>;

// A setting that is on or off.
Handler Switch(bool Settings::*field, const char* want) {
  // The member pointer lets one function serve every on/off field. `want` is kept as a bare
  // pointer, so it must outlive the handler; the string literals passed in the table do.
  return [field, want](Settings& s, const std::string& k, const std::string& v) {
    if (!ParseBool(v, s.*field)) Bad(k, v, want);
  };
}

// The number of the write to a host file or image that is cut off or fails
// (0: never).
Handler WriteCount(uint64_t Settings::*field) {
  return [field](Settings& s, const std::string& k, const std::string& v) {
    if (!ParseDecimal<uint64_t>(v, 0, std::numeric_limits<uint64_t>::max(), s.*field)) {
      Bad(k, v, "wants a number of writes (0: never)");
    }
  };
}

// A byte count with an optional K, M or G (powers of 1024), from 1M to `most`.
Handler UnpackLimit(uint64_t UnpackLimits::*field, uint64_t most, const char* mostText) {
  return [field, most, mostText](Settings& s, const std::string& k, const std::string& v) {
    std::string digits = v;
    uint64_t unit = 1;
    if (!digits.empty()) {
      // Clearing bit 5 makes a lower-case letter upper case. A digit turns into a control code
      // that matches no unit, so a plain number keeps unit 1.
      const char last = static_cast<char>(digits.back() & 0xDF);
      unit = last == 'K' ? 1024 : last == 'M' ? 1024 * 1024 : last == 'G' ? 1024 * 1024 * 1024 : 1;
      if (unit != 1) digits.pop_back();
    }
    uint64_t n = 0;
    // The division comes before the product so that n * unit cannot overflow. With a limit of
    // 4294967295 and unit G, most / unit is 3: 3G passes and 4G is refused. At the low end 512K is
    // 524288, under the 1048576 needed, while 1024K just passes.
    if (!ParseDecimal<uint64_t>(digits, 1, most, n) || n > most / unit || n * unit < (1 << 20)) {
      Bad(k, v, std::string("wants a byte count from 1M to ") + mostText + " (K, M, G allowed)");
    }
    s.unpack.*field = n * unit;
  };
}

// The table is built at the first call and shared afterwards; its handlers hold no Settings but
// receive one each time. Keys must be in lower case here, since ApplySetting lowers what it looks
// up.
const std::map<std::string, Handler>& Handlers() {
  static const std::map<std::string, Handler> handlers = {
      {"dos_version",
       [](Settings& s, const std::string& k, const std::string& v) {
         if (!ParseDosVersion(v, s.dosMajor, s.dosMinor)) Bad(k, v, "wants major.minor, e.g. 6.22");
       }},
      {"memory_kb",
       [](Settings& s, const std::string& k, const std::string& v) {
         if (!ParseDecimal<uint16_t>(v, 1, 640, s.memoryKb)) Bad(k, v, "wants 1 to 640");
       }},
      {"video_mode",
       [](Settings& s, const std::string& k, const std::string& v) {
         uint8_t mode = 0;
         // The range alone would let 4, 5 and 6 through, so the mode is parsed into a local and
         // stored only after the second test.
         if (!ParseDecimal<uint8_t>(v, 0, 7, mode) || (mode > 3 && mode != 7)) {
           Bad(k, v, "wants a text mode: 0 to 3, or 7 (monochrome)");
         }
         s.videoMode = mode;
       }},
      {"display",
       [](Settings& s, const std::string& k, const std::string& v) {
         static const std::map<std::string, DisplayType> names = {
             {"mono", DisplayType::kMono}, {"cga", DisplayType::kCga}, {"mcga", DisplayType::kMcga},
             {"ega", DisplayType::kEga},   {"vga", DisplayType::kVga}, {"pga", DisplayType::kPga}};
         const auto it = names.find(Lower(v));
         if (it == names.end()) Bad(k, v, "wants mono, cga, mcga, ega, vga or pga");
         s.display = it->second;
       }},
      {"mouse", Switch(&Settings::mouse, "wants yes or no")},
      {"windows", Switch(&Settings::windows, "wants yes or no")},
      {"share", Switch(&Settings::share, "wants yes or no")},
      {"vsafe",
       [](Settings& s, const std::string& k, const std::string& v) {
         const std::string l = Lower(v);
         if (l == "none") {
           s.vsafe = VsafeMode::kNone;
         } else if (l == "int13") {
           s.vsafe = VsafeMode::kInt13;
         } else if (l == "int16") {
           s.vsafe = VsafeMode::kInt16;
         } else {
           Bad(k, v, "wants none, int13 or int16");
         }
       }},
      {"model_byte",
       [](Settings& s, const std::string& k, const std::string& v) {
         if (!ParseHexByte(v, s.modelByte)) Bad(k, v, "wants a hexadecimal byte, e.g. FC");
       }},
      {"cmos_disk_types",
       [](Settings& s, const std::string& k, const std::string& v) {
         uint8_t value = 0;
         if (!ParseHexByte(v, value)) Bad(k, v, "wants a hexadecimal byte, e.g. F0");
         s.cmosDiskTypes = value;
       }},
      {"memory_image",
       [](Settings& s, const std::string& k, const std::string& v) {
         // The word wins over a file of that name, which can still be given as ./none.
         if (Lower(v) == "none") {
           s.memoryImage.clear();
           return;
         }
         std::error_code ec;
         // Existence is tested when the setting is applied, with a relative path taken from the
         // process's current directory. Only the path is stored; the contents are not read here.
         if (v.empty() || !std::filesystem::is_regular_file(v, ec)) {
           Bad(k, v, "wants none or an existing host file");
         }
         s.memoryImage = v;
       }},
      {"clock",
       [](Settings& s, const std::string& k, const std::string& v) {
         // The two fields are set together: host and fast empty `clock` and put false or true in
         // `clockFast`, while a date fills `clock` and empties `clockFast`. Changing one alone
         // would leave part of an earlier choice in force.
         if (Lower(v) == "host" || Lower(v) == "fast") {
           s.clock.reset();
           s.clockFast = Lower(v) == "fast";
           return;
         }
         ClockStart start;
         if (!ParseClockStart(v, start)) {
           Bad(k, v, "wants host, fast or a date and time YYYY-MM-DDTHH:MM:SS (1980 to 2099)");
         }
         s.clock = start;
         s.clockFast.reset();
       }},
      {"handoff",
       [](Settings& s, const std::string& k, const std::string& v) {
         if (!ParseDecimal<uint8_t>(v, 0, 3, s.handoff)) Bad(k, v, "wants 0 (off), 1, 2 or 3");
       }},
      {"sound", Switch(&Settings::sound, "wants on or off")},
      {"readahead", Switch(&Settings::readAhead, "wants on or off")},
      {"site",
       [](Settings& s, const std::string& k, const std::string& v) {
         if (!IsSiteName(v)) Bad(k, v, "wants a host name (printable, no spaces)");
         s.site = v;
       }},
      // A member is a DOS file, whose size is a 32-bit number.
      {"unpack_member_limit", UnpackLimit(&UnpackLimits::memberBytes, 0xFFFFFFFFULL, "4294967295")},
      {"unpack_total_limit", UnpackLimit(&UnpackLimits::totalBytes, uint64_t{1} << 40, "1024G")},
      {"infect_on_exec",
       [](Settings& s, const std::string& k, const std::string& v) {
         if (!ParseDecimal<uint32_t>(v, 0, 1U << 20, s.infectOnExec)) {
           Bad(k, v, "wants a byte count from 0 to 1048576");
         }
       }},
      {"resident_pattern", Switch(&Settings::residentPattern, "wants yes or no")},
      {"crash_after_writes", WriteCount(&Settings::crashAfterWrites)},
      {"fail_after_writes", WriteCount(&Settings::failAfterWrites)},
      {"fail_write_kind",
       [](Settings& s, const std::string& k, const std::string& v) {
         const std::string l = Lower(v);
         if (l == "io") {
           s.failWriteKind = write_gate::FailKind::kIo;
         } else if (l == "full") {
           s.failWriteKind = write_gate::FailKind::kFull;
         } else {
           Bad(k, v, "wants io or full");
         }
       }},
  };
  return handlers;
}

// free.X, leak.X and fail.X: X is a drive letter in either case.
bool ApplyDriveSetting(Settings& s, const std::string& key, const std::string& value) {
  const size_t dot = key.find('.');
  if (dot == std::string::npos) return false;
  const std::string base = Lower(key.substr(0, dot));
  // False means "not a drive key" and sends the caller on to the table. Once the base matches,
  // anything wrong throws instead.
  if (base != "free" && base != "leak" && base != "fail") return false;
  const std::string letter = key.substr(dot + 1);
  // This test also guards the array index below, which is used without a range check of its own.
  if (letter.size() != 1 ||
      !((letter[0] >= 'A' && letter[0] <= 'Z') || (letter[0] >= 'a' && letter[0] <= 'z'))) {
    throw HostError(host_status::kUsage,
                    "machine setting " + key + ": " + base + ".X wants a drive letter A to Z");
  }
  const int drive = Settings::DriveIndex(letter[0]);
  if (base == "free") {
    int64_t bytes = 0;
    if (Lower(value) == "host") {
      // Empty is not the same as 0, which is a byte count the user may ask for.
      s.freeBytes[drive].reset();
    } else if (ParseDecimal<int64_t>(value, 0, std::numeric_limits<int64_t>::max() / 2, bytes)) {
      s.freeBytes[drive] = bytes;
    } else {
      Bad(key, value, "wants host or a number of bytes");
    }
  } else if (base == "leak") {
    if (!ParseDecimal<uint32_t>(value, 0, 0x7FFFFFFFU, s.leakBytes[drive])) {
      Bad(key, value, "wants a number of bytes");
    }
  } else {
    uint16_t code = 0;
    if (Lower(value) == "none") {
      s.failCode[drive] = 0;
    } else if (ParseDecimal<uint16_t>(value, 154, 162, code) && (code <= 158 || code == 162)) {
      s.failCode[drive] = code;
    } else {
      Bad(key, value, "wants none, or a critical error code 154 to 158 or 162");
    }
  }
  return true;
}

std::string Trim(const std::string& text) {
  // Carriage return is in the set, so lines of a file with CR LF endings lose their CR here.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The whole of a settings file. Only a regular file is read, and only up to a
// size no settings file comes near: a device such as /dev/zero never ends and
// a FIFO may never be written. The open does not wait for a FIFO's writer.
std::string ReadSettingsText(const std::string& path) {
  constexpr off_t kMostBytes = 1 << 20;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw HostError(host_status::kUsage, "cannot read machine settings: " + path);
  struct stat st {};
  // Failures are collected as text rather than thrown at once, so that the one close below is
  // reached on each of these paths.
  std::string why;
  // The open descriptor is examined, not the path, so the file that is tested is the one that is
  // read.
  if (::fstat(fd, &st) != 0) {
    why = "cannot read machine settings: " + path;
  } else if (S_ISDIR(st.st_mode)) {
    why = "machine settings " + path + ": is a directory";
  } else if (!S_ISREG(st.st_mode)) {
    why = "machine settings " + path + ": is not a regular file";
  } else if (st.st_size > kMostBytes) {
    why = "machine settings " + path + ": larger than 1 MB";
  }
  std::string text;
  if (why.empty()) {
    // The buffer is one byte larger than the limit. A file of exactly 1048576 bytes leaves that
    // byte free and the next read reports the end; filling it proves the file too large.
    text.resize(static_cast<size_t>(kMostBytes) + 1);
    size_t have = 0;
    for (;;) {
      const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) why = "cannot read machine settings: " + path;
      if (got <= 0) break;
      have += static_cast<size_t>(got);
      if (have == text.size()) {
        why = "machine settings " + path + ": larger than 1 MB";  // it grew meanwhile
        break;
      }
    }
    text.resize(have);
  }
  ::close(fd);
  if (!why.empty()) throw HostError(host_status::kUsage, why);
  return text;
}

}  // namespace

void ApplySetting(Settings& settings, const std::string& key, const std::string& value) {
  // Drive keys go first because their letter is part of the key, so the table has no entries for
  // them.
  if (ApplyDriveSetting(settings, key, value)) return;
  const auto& handlers = Handlers();
  const auto it = handlers.find(Lower(key));
  if (it == handlers.end()) {
    throw HostError(host_status::kUsage, "unknown machine setting: '" + key + "'");
  }
  it->second(settings, key, value);
}

void LoadSettingsFile(Settings& settings, const std::string& path) {
  std::string text = ReadSettingsText(path);
  // A UTF-8 byte order mark, which some editors put first, is skipped.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  size_t lineNumber = 0;
  size_t start = 0;
  // With `<=`, text that ends in a newline gets one more, empty pass, which is skipped as blank. A
  // last line without a newline is still read, and start then moves past the size and ends the
  // loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Counted before blank and comment lines are skipped, so the number in a message matches the
    // line in the file.
    ++lineNumber;
    // A comment is a whole line, or the rest of a line after blank space.
    for (size_t i = 1; i < line.size(); ++i) {
      // In "site = a#b ; note" the # follows a letter and stays, while the ; follows a space and
      // cuts the line, leaving a#b as the value. The scan starts at 1 because it looks one
      // character back; a mark in the first column is handled below.
      if ((line[i] == '#' || line[i] == ';') && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
        line.resize(i);
        break;
      }
    }
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    // The first = splits the line, so a value may itself contain one, as a file name can.
    const size_t eq = line.find('=');
    const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
    if (eq == std::string::npos) {
      throw HostError(host_status::kUsage, where + "wants key = value, got '" + line + "'");
    }
    const std::string key = Trim(line.substr(0, eq));
    // An empty value is passed on, and the setting's own check refuses it with a message saying
    // what it wants.
    const std::string value = Trim(line.substr(eq + 1));
    if (key.empty()) throw HostError(host_status::kUsage, where + "a setting without a key");
    try {
      ApplySetting(settings, key, value);
    } catch (const HostError& e) {
      // Rethrown with the same status and the place in front, for example: pc.cfg:4: machine
      // setting mouse = 'maybe': wants yes or no.
      throw HostError(e.status(), where + e.what());
    }
  }
}

}  // namespace machine
