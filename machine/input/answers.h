#pragma once
// Unattended answers: when the program waits without a time limit and its
// screen shows an answer's text, that answer's keys are typed. The box the
// program waits in is looked at first, then every row of the screen, so that
// a text left over from an earlier step does not win over the question asked.
#include <cstdint>
#include <string>
#include <vector>

#include "machine/input/key_script.h"

namespace machine {

// An answer typed when the program waits without a time limit and the screen
// shows `text` (UTF-8): `keys` in the --keys syntax. A condition on the
// diskette queue lets one question get different answers.
struct AnswerSpec {
  enum class When { kAlways, kFurtherDiskette, kNoFurtherDiskette };
  std::string text;
  std::string keys;
  When when = When::kAlways;
};

class Answers {
 public:
  // Throws HostError(64) for an empty text or keys that do not parse.
  explicit Answers(const std::vector<AnswerSpec>& specs);

  // The keys of the first answer that covers the screen; null when none does.
  // Throws HostError(74) when one answer has been typed on the very same
  // screen so often that its keys plainly do not end the wait.
  const std::vector<ScriptAction>* Pick(const uint8_t* cells, int cursorRow, bool furtherDiskette);

 private:
  struct Entry {
    AnswerSpec spec;
    std::vector<ScriptAction> keys;
  };
  std::vector<Entry> entries_;
  size_t lastPicked_ = SIZE_MAX;
  std::string lastScreen_;
  int repeats_ = 0;
};

}  // namespace machine
