// The pass loop's count before the walk: only a local, unsubstituted drive
// root is counted, never a subdirectory, the top directory alone, a mask, a
// diskette, or a run with an active virus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scan/program_body.h"
#include "scan/program_state.h"
#include "tests/support/spine_support.h"

namespace kestrum {
namespace {

struct CountRow {
  const char* cause;
  std::vector<std::string> params;
  uint16_t counted;
  bool substC = false;
  const char* settings = nullptr;  // one machine setting KEY=VALUE
};

TEST(PassLoop, CountsOnlyALocalDriveRoot) {
  const CountRow rows[] = {
      {"drive root", {"C:\\"}, 41},
      {"bare drive", {"C:"}, 41},
      {"subdirectory", {"C:\\DIR"}, 0},
      {"top directory only", {"C:\\", "-"}, 0},
      {"mask", {"C:\\*.COM"}, 0},
      {"substituted drive", {"C:\\"}, 0, true},
      {"network drive", {"F:\\"}, 0},
      {"diskette", {"A:"}, 0},
      {"virus active after the bait test", {"C:\\"}, 0, false, "infect_on_exec=64"},
  };
  for (const CountRow& row : rows) {
    SCOPED_TRACE(row.cause);
    test::TestMachine tm;
    for (int i = 0; i < 40; ++i) {
      tm.cDrive.Write((i < 20 ? "P" : "DIR/P") + std::to_string(i) + ".COM",
                      std::string(300, '\x90'));
    }
    tm.cDrive.Write("DIR/README.TXT", "text\r\n");
    tm.config.drives[0].subst = row.substC;
    test::TempDir f, side;
    f.Write("NET.COM", std::string(300, '\x90'));
    tm.config.drives.push_back(machine::DriveSpec{'F', {f.str()}, false, true, false});
    const auto file = side.Write("PROG.COM", std::string(200, '\x90'));
    tm.config.drives.push_back(
        machine::DriveSpec{'A', {test::MakeDiskette(side, "a.img", file.string())}});
    if (row.settings) {
      const std::string kv = row.settings;
      machine::ApplySetting(tm.config.settings, kv.substr(0, kv.find('=')),
                            kv.substr(kv.find('=') + 1));
    }
    tm.config.keys = "n n";
    tm.config.programArgs = row.params;
    tm.Start();
    RunKestrum();
    EXPECT_EQ(FilesToProcess, row.counted);
    EXPECT_GT(FilesProcessed, 0u) << "the walk itself ran";
  }
}

}  // namespace
}  // namespace kestrum
