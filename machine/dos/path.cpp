/*
 * Turns path text into drive, directory and name by text work alone; no disk is touched, and
 * current directories come from a callback. Parse is the strict route: it splits the path,
 * resolves "." and "..", passes each remaining component through NormalizeComponent and reports a
 * DOS error for what does not fit. Expand is the lenient one, which makes a full path without
 * checking names and cannot report failure. ParsedPath puts the pieces together again.
 */
#include "machine/dos/path.h"

#include <algorithm>
#include <array>
#include <vector>

namespace machine::dospath {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

// Characters DOS refuses in a name; "*" and "?" are wildcards, handled apart.
constexpr std::array<bool, 256> kForbiddenBytes = [] {
  // The table is built at compile time and indexed by unsigned byte. Space and the bytes from 80h
  // up remain allowed.
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  for (const char c : std::string_view("\"+,/:;<=>[\\]|"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool IsForbidden(unsigned char c) {
  return kForbiddenBytes[c];
}

// The parts are views into `dir`, which must outlive them. Empty parts are dropped, and the loop
// runs one step past the end to collect the last one.
std::vector<std::string_view> SplitDirectory(std::string_view dir) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '\\') {
      if (i > start) parts.push_back(dir.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string JoinDirectory(const std::vector<std::string>& parts) {
  if (parts.empty()) return "\\";
  std::string out;
  for (const std::string& p : parts) out += "\\" + p;
  return out;
}

// "\" or "\DIR\SUB": what JoinDirectory makes of its own parts.
bool IsNormalDirectory(std::string_view dir) {
  // Only the placing of backslashes is tested, not the names between them or the length.
  if (dir == "\\") return true;
  if (dir.empty() || dir.front() != '\\' || dir.back() == '\\') return false;
  for (size_t i = 1; i < dir.size(); ++i) {
    if (dir[i] == '\\' && dir[i - 1] == '\\') return false;
  }
  return true;
}

}  // namespace

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

// "longfilename.text" becomes "LONGFILE.TEX", whose 12 characters are the most that `form` has to
// hold. On failure `out` is left empty.
bool NormalizeComponent(std::string_view component, NameKind kind, std::string& out) {
  out.clear();
  // One pass: the bytes checked, the base and extension cut (DOS cuts an
  // over-long one instead of refusing the name) and upper-cased.
  char form[12];
  size_t n = 0;
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < component.size(); ++i) {
    const auto c = static_cast<unsigned char>(component[i]);
    if (c == '.') {
      if (dot != std::string_view::npos) return false;  // a second dot
      dot = i;
      // The dot is written only when something follows it, so "FOO." becomes "FOO".
      if (i + 1 < component.size()) form[n++] = '.';
      continue;
    }
    if (c == '*' || c == '?') {
      if (kind != NameKind::kPattern) return false;
    } else if (IsForbidden(c)) {
      return false;
    }
    // Position within the base or the extension: in "A.TXT" the first T has index 2 and the dot
    // index 1, giving 0. Bytes beyond 8 or 3 are dropped, but only after the checks above, so a
    // forbidden one still fails the name.
    const size_t inPart = dot == std::string_view::npos ? i : i - dot - 1;
    if (inPart < (dot == std::string_view::npos ? 8u : 3u))
      form[n++] = UpperAscii(static_cast<char>(c));
  }
  if (dot == 0 || component.empty()) return false;  // no base
  out.assign(form, n);
  return true;
}

bool IsDeviceName(std::string_view normalizedName) {
  // The extension is ignored: "NUL.TXT" is the device NUL.
  const std::string_view given = normalizedName.substr(0, normalizedName.find('.'));
  // No device name is shorter than three or longer than six ("CLOCK$").
  constexpr size_t kLongest = 6;
  if (given.size() < 3 || given.size() > kLongest) return false;
  char upper[kLongest];
  for (size_t i = 0; i < given.size(); ++i) upper[i] = UpperAscii(given[i]);
  const std::string_view base(upper, given.size());
  static constexpr std::array<std::string_view, 5> kFixed = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (std::string_view d : kFixed)
    if (base == d) return true;
  // COM1 to COM9 and LPT1 to LPT9 match; "COM" and "COM0" do not.
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

std::string ParsedPath::Full() const {
  if (name.empty()) return directory;
  std::string full;
  full.reserve(directory.size() + 1 + name.size());
  // The root already is a backslash, so it is skipped to avoid a doubled one.
  if (directory != "\\") full.append(directory);
  full.append(1, '\\').append(name);
  return full;
}

std::string ParsedPath::WithDrive() const {
  std::string out(1, static_cast<char>('A' + drive));
  out += ':';
  out += Full();
  return out;
}

// With "\DOS" current, "..\games\a.txt" gives directory "\GAMES" and name "A.TXT". Whether the
// file exists is not asked. On every failure `out` is left in its default state.
DosResult Parse(std::string_view path, uint8_t currentDrive, const CurrentDirOf& currentDirOf,
                NameKind kind, ParsedPath& out) {
  out = ParsedPath{};
  if (path.empty() || path.size() > kMaxPathText) return dos_error::kPathNotFound;
  uint8_t drive = currentDrive;
  std::string_view rest = path;
  if (path.size() >= 2 && path[1] == ':') {
    const char letter = UpperAscii(path[0]);
    if (letter < 'A' || letter > 'Z') return dos_error::kInvalidDrive;
    drive = static_cast<uint8_t>(letter - 'A');
    // "C:" alone leaves `rest` empty, which ends as that drive's current directory with no name.
    rest = path.substr(2);
  }
  const std::string* current = currentDirOf(drive);
  if (!current) return dos_error::kInvalidDrive;

  // A plain name in the current directory, as a walk opens every file: the
  // directory is already in its normal form.
  if (!rest.empty() && std::none_of(rest.begin(), rest.end(), IsSeparator) && rest != "." &&
      rest != ".." && IsNormalDirectory(*current)) {
    std::string name;
    if (!NormalizeComponent(rest, kind, name)) return dos_error::kFileNotFound;
    if (current->size() > kMaxDirectoryChars) return dos_error::kPathNotFound;
    out.drive = drive;
    out.directory = *current;
    out.name = std::move(name);
    return dos_error::kNone;
  }

  std::vector<std::string> parts;
  // Only a relative path starts from the current directory.
  if (rest.empty() || !IsSeparator(rest.front())) {
    for (std::string_view p : SplitDirectory(*current)) parts.emplace_back(p);
  }
  // Split into components; the text after the last separator is the name.
  std::vector<std::string_view> tokens;
  size_t start = 0;
  // Running to the end inclusive adds a final token even when it is empty, so a trailing separator
  // shows up as an empty last token.
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || IsSeparator(rest[i])) {
      tokens.push_back(rest.substr(start, i - start));
      start = i + 1;
    }
  }
  const bool leadingSeparator = !rest.empty() && IsSeparator(rest.front());
  std::string name;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string_view token = tokens[i];
    const bool last = i + 1 == tokens.size();
    if (token.empty()) {
      // "\DOS" splits into "" and "DOS", and "DOS\" into "DOS" and ""; both empties are legal. In
      // "\\DOS" the second empty token is neither first nor last and is refused.
      if (last || (i == 0 && leadingSeparator)) continue;
      return dos_error::kPathNotFound;  // "\\" inside a path
    }
    // A final "." or ".." leaves the name empty, so the result is a directory. Both must be caught
    // here, because NormalizeComponent rejects them.
    if (token == ".") continue;
    if (token == "..") {
      if (!parts.empty()) parts.pop_back();  // ".." stops at the root
      continue;
    }
    std::string normalized;
    if (last) {
      if (!NormalizeComponent(token, kind, normalized)) return dos_error::kFileNotFound;
      name = std::move(normalized);
    } else {
      // kFile is passed whatever `kind` says, so wildcards are accepted in the last component
      // only. A bad directory is a path error, a bad last name a file error.
      if (!NormalizeComponent(token, NameKind::kFile, normalized)) return dos_error::kPathNotFound;
      parts.push_back(std::move(normalized));
    }
  }
  out.drive = drive;
  out.directory = JoinDirectory(parts);
  out.name = std::move(name);
  if (out.directory.size() > kMaxDirectoryChars) {
    out = ParsedPath{};
    return dos_error::kPathNotFound;
  }
  return dos_error::kNone;
}

// With "\DOS" current on C, "..\x\" becomes "C:\X\". Components are neither checked nor cut to
// 8.3, and only backslashes separate them.
std::string Expand(std::string_view path, char currentDrive,
                   const std::function<std::string(char drive)>& currentDirOf) {
  const std::string text = UpperAscii(path);
  char drive = UpperAscii(currentDrive);
  std::string rest = text;
  if (text.size() >= 2 && text[1] == ':') {
    drive = text[0];
    rest = text.substr(2);
  }
  // An empty rest counts as trailing too, so "C:" gives "C:\DOS\" when "\DOS" is current.
  const bool trailingBackslash = rest.empty() || rest.back() == '\\';
  if (rest.empty() || rest.front() != '\\') {
    std::string base = currentDirOf(drive);
    // The callback may return an empty string or leave out the outer backslashes; "DOS" is made
    // into "\DOS\" before joining.
    if (base.empty() || base.front() != '\\') base.insert(0, "\\");
    if (base.back() != '\\') base += '\\';
    rest = base + rest;
  }
  std::vector<std::string> parts;
  for (std::string_view p : SplitDirectory(rest)) {
    if (p == ".") continue;
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.emplace_back(p);
  }
  std::string out(1, drive);
  out += ":\\";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '\\';
    out += parts[i];
  }
  // For the root the backslash after the colon is already there.
  if (trailingBackslash && !parts.empty()) out += '\\';
  return out;
}

}  // namespace machine::dospath
