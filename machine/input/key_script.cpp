/*
 * Parses the input script into the list of actions that the input hub delivers one by one.
 * ParseKeyScript cuts the text at blanks, and ParseAction strips the "~" and "@N" marks from a
 * token before it tries the kinds of action in turn. The helpers return nullopt for text that is
 * not theirs, which lets the next kind try. Fail ends the whole parse with an exception, so a
 * caller gets either the full list or nothing.
 */
#include "machine/input/key_script.h"

#include <array>
#include <cctype>
#include <optional>

#include "machine/core/cp437.h"
#include "machine/core/host_error.h"
#include "machine/input/key_names.h"
#include "machine/input/mouse.h"

namespace machine {

namespace {

[[noreturn]] void Fail(const std::string& token, const std::string& why) {
  throw HostError(host_status::kUsage, "--keys: " + why + ": " + token);
}

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Takes digits only, with no sign or blanks. The limit of six digits is checked first, so the sum
// stays below 1000000 and cannot overflow an int.
std::optional<int> Number(std::string_view s, int low, int high) {
  if (s.empty() || s.size() > 6) return std::nullopt;
  int value = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Needs the 0x prefix and one to four digits, as many as 16 bits hold. A lone "0" is too short and
// so stays the character key.
std::optional<uint16_t> HexCode(std::string_view s) {
  if (s.size() < 3 || s.size() > 6 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X')) {
    return std::nullopt;
  }
  uint16_t value = 0;
  for (char c : s.substr(2)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // Setting bit 20h turns A-F into a-f, so both cases share one subtraction: 'C' becomes 'c' and
    // gives 2 + 10 = 12.
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10;
    value = static_cast<uint16_t>(value << 4 | digit);
  }
  return value;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Combinations are matched as whole strings, so their order counts: "left+right" is known,
// "right+left" is not.
std::optional<uint8_t> Buttons(std::string_view name) {
  using namespace mouse_button;
  struct Entry {
    const char* name;
    uint8_t bits;
  };
  static constexpr std::array<Entry, 7> kButtons = {{{"left", kLeft},
                                                     {"right", kRight},
                                                     {"middle", kMiddle},
                                                     {"left+right", kLeft | kRight},
                                                     {"left+middle", kLeft | kMiddle},
                                                     {"right+middle", kRight | kMiddle},
                                                     {"all", kLeft | kRight | kMiddle}}};
  const std::string lower = Lower(name);
  for (const Entry& e : kButtons) {
    if (lower == e.name) return e.bits;
  }
  return std::nullopt;
}

// The first part is the word "click" itself: "click:left:40:12" splits into four parts, with the
// buttons in the second. Empty parts are kept, so "click:" has two and fails on its button name.
void ParseClick(const std::string& token, std::string_view body, ScriptAction& action) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t colon = body.find(':', start);
    parts.push_back(body.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() != 2 && parts.size() != 4) {
    Fail(token, "a click is click:BUTTONS or click:BUTTONS:COL:ROW");
  }
  const std::optional<uint8_t> buttons = Buttons(parts[1]);
  if (!buttons) {
    Fail(token,
         "mouse buttons are left, right, middle, left+right, left+middle, "
         "right+middle or all");
  }
  action.kind = ScriptAction::Kind::kClick;
  action.buttons = *buttons;
  // Without a position, column and row keep their 0, and the hub then clicks without moving the
  // pointer.
  if (parts.size() == 4) {
    const std::optional<int> column = Number(parts[2], 1, 80);
    const std::optional<int> row = Number(parts[3], 1, 25);
    if (!column || !row) Fail(token, "a click's column is 1 to 80 and its row 1 to 25");
    action.column = *column;
    action.row = *row;
  }
}

// One UTF-8 character of code page 437 beyond ASCII: the key DOS gives when it
// is typed with Alt and the number pad, the byte with scan code 0.
std::optional<uint16_t> Cp437Character(std::string_view body) {
  // ASCII is turned away on both sides of the conversion, so these codes are 0080h to 00FFh. For
  // example, é is byte 82h in code page 437 and gives 0082h.
  if (body.empty() || static_cast<unsigned char>(body[0]) < 0x80) return std::nullopt;
  const std::optional<std::string> bytes = cp437::FromUtf8(body);
  if (!bytes || bytes->size() != 1 || static_cast<unsigned char>((*bytes)[0]) < 0x80) {
    return std::nullopt;
  }
  return static_cast<uint8_t>((*bytes)[0]);
}

ScriptAction ParseAction(const std::string& token) {
  ScriptAction action;
  action.text = token;
  std::string_view body = token;
  // A lone "~" is the key itself, as the mark needs something after it.
  if (body.size() > 1 && body[0] == '~') {
    action.atCheck = true;
    body.remove_prefix(1);
    // "@N" at the end counts checks; "~@" alone is the key @.
    const size_t at = body.rfind('@');
    // The last @ is the one that counts, and only with text on both sides: "~@@5" is the key @ at
    // the fifth check.
    if (at != std::string_view::npos && at > 0 && at + 1 < body.size()) {
      const std::optional<int> n = Number(body.substr(at + 1), 1, 1000000);
      if (!n) Fail(token, "~ACTION@N wants a count N of 1 or more");
      action.checks = *n;
      body = body.substr(0, at);
    }
  }
  if (Lower(body) == "ctrl-break") {
    action.kind = ScriptAction::Kind::kCtrlBreak;
  } else if (Lower(body.substr(0, 6)) == "click:") {
    ParseClick(token, body, action);
  } else if (const std::optional<uint16_t> raw = HexCode(body)) {
    action.code = *raw;
  } else if (const std::optional<uint16_t> key = keys::ForName(body)) {
    action.code = *key;
  } else if (const std::optional<uint16_t> typed = Cp437Character(body)) {
    action.code = *typed;
  } else {
    Fail(token, "unknown key name");
  }
  return action;
}

}  // namespace

// Since blanks separate actions, the space bar has to be written by its name. A script that is
// empty or all blanks gives an empty list, not an error.
std::vector<ScriptAction> ParseKeyScript(std::string_view script) {
  std::vector<ScriptAction> actions;
  size_t i = 0;
  while (i < script.size()) {
    while (i < script.size() && IsBlank(script[i])) ++i;
    const size_t start = i;
    while (i < script.size() && !IsBlank(script[i])) ++i;
    // After trailing blanks start is at the end and nothing is left, so no empty token reaches
    // ParseAction.
    if (i > start) actions.push_back(ParseAction(std::string(script.substr(start, i - start))));
  }
  return actions;
}

}  // namespace machine
