// Which answer a screen gets: the box the program waits in comes before a
// text left over elsewhere on the screen, conditions on the diskette queue
// hold, and an answer that keeps the screen waiting is given up on.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "machine/core/host_error.h"
#include "machine/input/answers.h"

namespace {

using machine::AnswerSpec;
using When = AnswerSpec::When;

struct Screen {
  std::array<uint8_t, 80 * 25 * 2> cells{};
  Screen() {
    for (size_t i = 0; i < cells.size(); i += 2) cells[i] = ' ';
  }
  void Put(int row, int col, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
      cells[static_cast<size_t>((row * 80 + col + static_cast<int>(i)) * 2)] =
          static_cast<uint8_t>(text[i]);
    }
  }
  // A single-line frame around `text` on row `row`.
  void Box(int row, int col, const std::string& text) {
    const int width = static_cast<int>(text.size());
    Put(row - 1, col, "\xDA" + std::string(static_cast<size_t>(width), '\xC4') + "\xBF");
    Put(row, col, "\xB3" + text + "\xB3");
    Put(row + 1, col, "\xC0" + std::string(static_cast<size_t>(width), '\xC4') + "\xD9");
  }
};

// The keys picked, as the script would show them; "" for none.
std::string Picked(machine::Answers& answers, const Screen& screen, bool further = false) {
  const auto* keys = answers.Pick(screen.cells.data(), 24, further);
  if (!keys) return "";
  std::string out;
  for (const auto& k : *keys) out += (out.empty() ? "" : " ") + k.text;
  return out;
}

TEST(Answers, TheWaitingBoxComesBeforeLeftoverText) {
  Screen screen;
  screen.Put(12, 5, "Press any key...");  // left from an earlier step
  screen.Box(9, 25, "Show the report now [Y/N]?");
  machine::Answers answers({{"Press any key", "Enter"}, {"Show the report", "n"}});
  EXPECT_EQ(Picked(answers, screen), "n");

  Screen plain;
  plain.Put(12, 5, "Press any key...");
  EXPECT_EQ(Picked(answers, plain), "Enter");
  EXPECT_EQ(Picked(answers, Screen{}), "");
}

TEST(Answers, DisketteConditionsPickTheirAnswer) {
  Screen screen;
  screen.Box(21, 26, "Another Diskette [Yes/No]?");
  machine::Answers answers({{"Another Diskette", "y", When::kFurtherDiskette},
                            {"Another Diskette", "n", When::kNoFurtherDiskette}});
  EXPECT_EQ(Picked(answers, screen, true), "y");
  EXPECT_EQ(Picked(answers, screen, false), "n");
}

TEST(Answers, AnAnswerThatNeverEndsTheWaitIsGivenUp) {
  Screen screen;
  screen.Box(4, 66, "Proceed");
  machine::Answers answers(std::vector<AnswerSpec>{{"Proceed", "x"}});
  try {
    for (int i = 0; i < 100; ++i) Picked(answers, screen);
    ADD_FAILURE() << "the same answer went on being typed";
  } catch (const machine::HostError& e) {
    EXPECT_EQ(e.status(), 74);
    EXPECT_NE(std::string(e.what()).find("Proceed"), std::string::npos) << e.what();
  }
  // Bad answers are refused before any run.
  for (const AnswerSpec& bad :
       {AnswerSpec{"", "y"}, AnswerSpec{"Proceed", ""}, AnswerSpec{"Proceed", "NoSuchKey"}}) {
    EXPECT_THROW(machine::Answers(std::vector<AnswerSpec>{bad}), machine::HostError)
        << bad.text << "=" << bad.keys;
  }
}

}  // namespace
