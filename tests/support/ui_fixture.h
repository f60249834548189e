#pragma once
// A headless machine with the text user interface started as the program
// starts it: the kit's and the mouse unit's start-up, then the screen's.
#include <gtest/gtest.h>

#include <string>

#include "machine/kit/kit.h"
#include "machine/pc/machine.h"
#include "machine/video/video.h"
#include "rtl/files.h"
#include "rtl/halt.h"
#include "rtl/run_time.h"
#include "scan/unit_startup.h"
#include "tests/support/test_machine.h"
#include "ui/input.h"
#include "ui/menu.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum::test {

// A copy of the screen's cells, as Screen() returns it, and its cells read
// back with 1-based columns and rows as the kit counts them.
inline std::string ScreenOf(const uint8_t* cells) {
  return std::string(reinterpret_cast<const char*>(cells), kScreenBytes);
}
inline uint8_t CharIn(const std::string& screen, int x, int y) {
  return static_cast<uint8_t>(screen[static_cast<size_t>(((y - 1) * 80 + (x - 1)) * 2)]);
}
inline uint8_t AttrIn(const std::string& screen, int x, int y) {
  return static_cast<uint8_t>(screen[static_cast<size_t>(((y - 1) * 80 + (x - 1)) * 2 + 1)]);
}
// Characters of row y from column x1 to x2, both included.
inline std::string TextIn(const std::string& screen, int y, int x1, int x2) {
  std::string s;
  for (int x = x1; x <= x2; ++x) s.push_back(static_cast<char>(CharIn(screen, x, y)));
  return s;
}

class UiTest : public ::testing::Test {
 protected:
  UiTest() {
    rtl::ResetRunTimeState();
    ResetScreenState();
    ResetWindowState();
    ResetMenuState();
    ResetInputState();
  }

  // Builds the machine; with `init`, starts the units that own the screen.
  machine::Machine& Start(bool init = true) {
    machine::Machine& m = tm.Start();
    if (init) StartScreenUnits();
    return m;
  }
  machine::Machine& m() { return tm.m(); }

  uint8_t Char(int x, int y) { return static_cast<uint8_t>(m().kit().ReadCell(y, x) >> 8); }
  uint8_t Attr(int x, int y) { return static_cast<uint8_t>(m().kit().ReadCell(y, x) & 0xFF); }
  // Characters of row y from column x1 to x2, both included.
  std::string Text(int y, int x1, int x2) {
    std::string s;
    for (int x = x1; x <= x2; ++x) s.push_back(static_cast<char>(Char(x, y)));
    return s;
  }
  std::string Screen() { return ScreenOf(m().video().Cells()); }
  // Fills the screen with a pattern that no drawing operation produces.
  void FillPattern() {
    uint8_t* cells = m().video().Cells();
    for (int i = 0; i < kScreenBytes / 2; ++i) {
      cells[i * 2] = static_cast<uint8_t>('a' + i % 26);
      cells[i * 2 + 1] = static_cast<uint8_t>(i % 127 + 1);
    }
  }
  uint64_t NowMs() { return m().clock().NowMs(); }

  TestMachine tm;
};

}  // namespace kestrum::test
