#include "machine/input/input_hub.h"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "machine/core/host_error.h"
#include "machine/core/interrupts.h"
#include "machine/core/memory.h"
#include "machine/core/stop_signals.h"
#include "machine/input/answers.h"
#include "machine/input/event_source.h"
#include "machine/input/key_names.h"
#include "machine/input/key_script.h"
#include "machine/input/mouse.h"
#include "machine/video/screen_prompt.h"
#include "machine/video/video.h"

namespace machine {

namespace {

// Non-waiting checks come thousands of times a second during the scan; the
// terminal is read at most this often from them.
constexpr auto kPollInterval = std::chrono::milliseconds(5);
// A wait wakes this often to redraw after a resize or a resume.
constexpr int kWaitSliceMs = 250;

bool OnScreen(const TerminalEvent& e) {
  return e.column >= 1 && e.column <= Video::kColumns && e.row >= 1 && e.row <= Video::kRows;
}

}  // namespace

struct InputHub::Impl {
  Impl(InputTargets t, const std::string& keys) : target(t), script(ParseKeyScript(keys)) {}

  InputTargets target;
  std::vector<ScriptAction> script;
  std::optional<Answers> answers;
  std::function<bool()> furtherDiskette;
  size_t next = 0;
  int checksSinceAction = 0;
  std::unique_ptr<EventSource> terminal;
  std::chrono::steady_clock::time_point nextTerminalRead{};
  std::vector<TerminalEvent> events;

  bool ScriptLeft() const { return next < script.size(); }
  bool Take(const ScriptAction& action);
  void CtrlBreak();
  void Click(uint8_t buttons, int column, int row);
  bool ReadTerminal();
  bool Answer();
  bool Deliver(const TerminalEvent& event);
  [[noreturn]] void RanOut();
};

// Takes one scripted action; false when it cannot be delivered yet (a full
// keyboard buffer), so that no scripted key is ever lost.
bool InputHub::Impl::Take(const ScriptAction& action) {
  switch (action.kind) {
    case ScriptAction::Kind::kKey:
      if (!target.memory.PushKey(action.code)) return false;
      break;
    case ScriptAction::Kind::kCtrlBreak:
      CtrlBreak();
      break;
    case ScriptAction::Kind::kClick:
      Click(action.buttons, action.column, action.row);
      break;
  }
  ++next;
  checksSinceAction = 0;
  return true;
}

// As the BIOS keyboard handler does it: the buffer is emptied, the break flag
// set, INT 1Bh called (the program's handler), then 0000h stored as a key.
void InputHub::Impl::CtrlBreak() {
  Memory& mem = target.memory;
  const uint16_t start = mem.PeekW(Memory::kBdaSegment, Memory::kKbdStartPtr);
  mem.PokeW(Memory::kBdaSegment, Memory::kKbdHead, start);
  mem.PokeW(Memory::kBdaSegment, Memory::kKbdTail, start);
  mem.Poke(Memory::kBdaSegment, Memory::kBreakFlag, 0x80);
  Registers regs;
  target.interrupts.Call(0x1B, regs);
  mem.PushKey(keys::kBreak);
}

void InputHub::Impl::Click(uint8_t buttons, int column, int row) {
  Mouse& mouse = target.mouse;
  if (column > 0 && row > 0) mouse.Move(column, row);
  mouse.SetButtons(static_cast<uint8_t>(mouse.Buttons() | buttons));
  mouse.SetButtons(0);
}

bool InputHub::Impl::Deliver(const TerminalEvent& event) {
  Mouse& mouse = target.mouse;
  Video& video = target.video;
  switch (event.kind) {
    case TerminalEvent::Kind::kKey:
      // While the terminal is too small the user cannot see what a key would
      // answer, so keys are not passed on.
      if (!video.Showing()) return false;
      if (!target.memory.PushKey(event.code)) video.Bell();  // full: the BIOS beeps
      return true;
    case TerminalEvent::Kind::kCtrlBreak:
      CtrlBreak();
      return true;
    case TerminalEvent::Kind::kMousePress:
      // A press beside the 80x25 screen of a larger terminal hits nothing.
      if (!video.Showing() || !OnScreen(event)) return false;
      mouse.Move(event.column, event.row);
      mouse.SetButtons(static_cast<uint8_t>(mouse.Buttons() | event.button));
      return true;
    case TerminalEvent::Kind::kMouseRelease:
      if (OnScreen(event)) mouse.Move(event.column, event.row);
      mouse.SetButtons(event.button == 0 ? 0
                                         : static_cast<uint8_t>(mouse.Buttons() & ~event.button));
      return true;
    case TerminalEvent::Kind::kMouseMove:
      if (!OnScreen(event)) return false;
      mouse.Move(event.column, event.row);
      return true;
  }
  return false;
}

bool InputHub::Impl::ReadTerminal() {
  if (!terminal || !target.video.Interactive()) return false;
  events.clear();
  terminal->ReadPending(events);
  bool delivered = false;
  for (const TerminalEvent& e : events) delivered = Deliver(e) || delivered;
  return delivered;
}

// Once the script is used up, an answer that covers the screen is typed: its
// keys join the script, and the first of them ends this wait.
bool InputHub::Impl::Answer() {
  if (!answers) return false;
  Video& video = target.video;
  int column = 0, row = 0;
  video.GetCursorPosition(column, row);
  const bool further = furtherDiskette && furtherDiskette();
  const std::vector<ScriptAction>* keys = answers->Pick(video.Cells(), row, further);
  if (!keys) return false;
  script.insert(script.end(), keys->begin(), keys->end());
  Take(script[next]);
  return true;
}

void InputHub::Impl::RanOut() {
  Video& video = target.video;
  int column = 0, row = 0;
  video.GetCursorPosition(column, row);
  const std::string prompt = ScreenPrompt(video.Cells(), row);
  std::string message = "the input script ran out while the program waits for a key";
  message += prompt.empty() ? " (the screen is blank)" : ": \"" + prompt + "\"";
  throw HostError(host_status::kIoError, message);
}

InputHub::InputHub(InputTargets targets, const std::string& script,
                   std::unique_ptr<EventSource> terminal)
    : impl_(std::make_unique<Impl>(targets, script)) {
  impl_->terminal = std::move(terminal);
}

InputHub::~InputHub() = default;

void InputHub::SetAnswers(const std::vector<AnswerSpec>& answers,
                          std::function<bool()> furtherDiskette) {
  impl_->answers.emplace(answers);
  impl_->furtherDiskette = std::move(furtherDiskette);
}

void InputHub::Poll() {
  // The program looks at the keyboard between two of its steps: a stop
  // asked for by a signal is made here.
  stop_signals::CheckPoint();
  Impl& d = *impl_;
  ++d.checksSinceAction;
  if (d.ScriptLeft()) {
    const ScriptAction& action = d.script[d.next];
    if (action.atCheck && d.checksSinceAction >= action.checks) d.Take(action);
    return;
  }
  if (!d.terminal) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < d.nextTerminalRead) return;
  d.nextTerminalRead = now + kPollInterval;
  d.ReadTerminal();
}

void InputHub::WaitForEvent() {
  stop_signals::CheckPoint();
  Impl& d = *impl_;
  Video& video = d.target.video;
  video.OnWait();
  // A wait without a time limit ends only with input, so the script's next
  // action is taken here even when it was meant for a non-waiting check.
  // A full keyboard buffer leaves the action queued: there is a key to read.
  if (d.ScriptLeft()) {
    d.Take(d.script[d.next]);
    return;
  }
  if (d.Answer()) return;
  if (!d.terminal) d.RanOut();
  while (!d.ReadTerminal()) {
    if (d.terminal->Closed()) {
      throw HostError(host_status::kIoError,
                      "the terminal's input ended while the program waits for a key");
    }
    d.terminal->Wait(kWaitSliceMs);
    stop_signals::CheckPoint();
    video.Refresh();
  }
}

}  // namespace machine
