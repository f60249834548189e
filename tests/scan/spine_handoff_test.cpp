// The clean-boot hand-off is run by the spine only at its configured stage
// and only for targets on C:.
#include <gtest/gtest.h>

#include <string>

#include "scan/program_body.h"
#include "tests/support/spine_support.h"

namespace kestrum {
namespace {

constexpr const char* kOwnConfig = "FILES=30\r\nBUFFERS=20\r\n";
constexpr const char* kHandoffConfig = "SHELL=C:\\HALDOR.EXE C:/M3 AUTO\r\n\x1a";
constexpr const char* kPutAside = "CONFIG.\u03b4YS";  // CONFIG. + EBh + YS

struct HandoffCase {
  const char* handoff;
  const char* target;
  bool putAsideBefore;  // a hand-off from an earlier run is in place
  const char* configAfter;
};

TEST(Handoff, RunsAtItsStageForTargetsOnC) {
  const HandoffCase cases[] = {
      {"0", "C:\\DIR", false, kOwnConfig},      // disabled
      {"1", "C:\\DIR", false, kOwnConfig},      // search only
      {"2", "C:\\DIR", false, kHandoffConfig},  // hand over after the scan
      {"2", "D:\\", false, kOwnConfig},         // not a target on C:
      {"3", "C:\\DIR", true, kOwnConfig},       // put the machine's own file back
      {"0", "C:\\DIR", true, kHandoffConfig},   // disabled: the earlier hand-off stays
  };
  for (const HandoffCase& c : cases) {
    SCOPED_TRACE(std::string("handoff ") + c.handoff + " " + c.target);
    test::TempDir d;
    test::TestMachine tm;
    tm.cDrive.Write("DIR/ONE.COM", std::string(100, '\x90'));
    tm.cDrive.Write("HALDOR.EXE", "MZ" + std::string(100, '\0'));
    if (c.putAsideBefore) {
      tm.cDrive.Write(kPutAside, kOwnConfig);
      tm.cDrive.Write("CONFIG.SYS", kHandoffConfig);
    } else {
      tm.cDrive.Write("CONFIG.SYS", kOwnConfig);
    }
    tm.config.drives.push_back(machine::DriveSpec{'D', {d.str()}, false, false, false});
    machine::ApplySetting(tm.config.settings, "handoff", c.handoff);
    tm.config.programArgs = {c.target};
    tm.Start();
    EXPECT_EQ(RunKestrum(), 0);
    tm.m().Finish();
    EXPECT_EQ(tm.cDrive.Read("CONFIG.SYS"), c.configAfter);
  }
}

}  // namespace
}  // namespace kestrum
