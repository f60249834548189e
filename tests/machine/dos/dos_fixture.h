/*
 * Gives each test its own DOS with two in-memory drives mounted and C: current. DOS owns the
 * drives, while c and d let a test plant files or set drive properties without going through a DOS
 * call.
 */
#pragma once
// A DOS with no machine around it, over in-memory drives C: and D:.
#include <gtest/gtest.h>

#include <string>

#include "machine/core/clock.h"
#include "machine/dos/dos.h"
#include "tests/support/fake_drive.h"

namespace kestrum::test {

class DosFixture : public ::testing::Test {
 protected:
  DosFixture() {
    auto cDrive = std::make_unique<FakeDrive>();
    auto dDrive = std::make_unique<FakeDrive>();
    // Taken before the moves below, which leave cDrive and dDrive null.
    c = cDrive.get();
    d = dDrive.get();
    dos.Mount('C', std::move(cDrive));
    dos.Mount('D', std::move(dDrive));
    dos.SelectDrive(2);
  }

  uint16_t MustCreate(const std::string& path) {
    uint16_t h = 0;
    EXPECT_EQ(dos.Create(path, 0, h), 0) << path;
    return h;
  }
  void WriteText(uint16_t h, const std::string& text) {
    uint16_t put = 0;
    ASSERT_EQ(dos.Write(h, reinterpret_cast<const uint8_t*>(text.data()),
                        static_cast<uint16_t>(text.size()), put),
              0);
    ASSERT_EQ(put, text.size());
  }

  // Must stay above dos, which is constructed from it.
  machine::Clock clock{machine::ClockStart{}};
  machine::Dos dos{machine::DosVersion{}, clock};
  FakeDrive* c = nullptr;
  FakeDrive* d = nullptr;
};

}  // namespace kestrum::test
