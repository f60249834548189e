/*
 * Chooses the prepared keys to type for what the screen shows. The constructor parses all the key
 * scripts, so bad ones fail before the first wait. Pick then compares the texts with the screen
 * and remembers its last choice, which lets it stop a run that types the same answer without
 * effect.
 */
#include "machine/input/answers.h"

#include "machine/core/host_error.h"
#include "machine/video/screen_files.h"
#include "machine/video/screen_prompt.h"

namespace machine {

namespace {

// Typing an answer changes the screen (a box closes, a bar moves); the same
// answer on an unchanged screen this often means its keys are not taken.
constexpr int kMaxRepeats = 16;

bool Applies(const AnswerSpec& spec, bool furtherDiskette) {
  switch (spec.when) {
    case AnswerSpec::When::kAlways:
      return true;
    case AnswerSpec::When::kFurtherDiskette:
      return furtherDiskette;
    case AnswerSpec::When::kNoFurtherDiskette:
      return !furtherDiskette;
  }
  return false;
}

}  // namespace

Answers::Answers(const std::vector<AnswerSpec>& specs) {
  for (const AnswerSpec& spec : specs) {
    if (spec.text.empty())
      throw HostError(host_status::kUsage, "--answer wants TEXT=KEYS: no TEXT");
    Entry entry{spec, ParseKeyScript(spec.keys)};
    // InputHub appends these keys and takes the first at once, so an empty list would make it read
    // past the end of its script.
    if (entry.keys.empty()) {
      throw HostError(host_status::kUsage, "--answer '" + spec.text + "=' names no keys");
    }
    entries_.push_back(std::move(entry));
  }
}

const std::vector<ScriptAction>* Answers::Pick(const uint8_t* cells, int cursorRow,
                                               bool furtherDiskette) {
  if (entries_.empty()) return nullptr;
  const std::string prompt = ScreenPrompt(cells, cursorRow);
  const std::string screen = ScreenTextOf(cells);
  size_t picked = SIZE_MAX;
  // The order of the specs decides only within one pass: a later entry found in the prompt beats
  // an earlier one found only elsewhere on the screen.
  for (const std::string* shown : {&prompt, &screen}) {
    for (size_t i = 0; i < entries_.size() && picked == SIZE_MAX; ++i) {
      const AnswerSpec& spec = entries_[i].spec;
      if (Applies(spec, furtherDiskette) && shown->find(spec.text) != std::string::npos) picked = i;
    }
    if (picked != SIZE_MAX) break;
  }
  if (picked == SIZE_MAX) return nullptr;

  // The first pick sets the count to 0, so the keys are handed out 16 times and the 17th identical
  // pick in a row throws.
  if (picked == lastPicked_ && screen == lastScreen_) {
    if (++repeats_ >= kMaxRepeats) {
      throw HostError(host_status::kIoError, "the answer for \"" + entries_[picked].spec.text +
                                                 "\" does not end the wait: \"" + prompt + "\"");
    }
  } else {
    repeats_ = 0;
  }
  lastPicked_ = picked;
  lastScreen_ = screen;
  return &entries_[picked].keys;
}

}  // namespace machine
