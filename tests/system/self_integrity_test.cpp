// The program file checked against its shipped header and restored: appended
// and prepended foreign code, changed and shortened files, "/FR", VIR-CODE,
// the program file's name and stamp, and the memory search.
#include "system/self_integrity.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "machine/core/little_endian.h"
#include "rtl/halt.h"
#include "scan/program_body.h"
#include "scan/unit_startup.h"
#include "tests/support/spine_support.h"
#include "tests/system/defences_fixture.h"
#include "ui/input.h"
#include "ui/screen_setup.h"
#include "ui/windows.h"

namespace kestrum::test {
namespace {

namespace fs = std::filesystem;

class SelfIntegrity : public testing::Test {
 protected:
  TestMachine tm;

  fs::path ProgramFile() const { return tm.programDir.path() / "KESTRUM.EXE"; }

  void PlaceProgram(const std::string& bytes) {
    tm.programDir.Write("KESTRUM.EXE", bytes);
    fs::last_write_time(ProgramFile(), SomeOldStamp());
  }

  // Runs the program's self-integrity steps as its start-up does; returns the
  // exit code when they stop the program, -1 when they return.
  int RunSteps(std::vector<std::string> args = {}, const std::string& keys = "Enter") {
    tm.config.programArgs = std::move(args);
    tm.config.keys = keys;
    tm.Start();
    ResetAllUnits();
    AbnormalEnd = false;
    static bool returned;
    returned = false;
    const int code = rtl::RunProgram([] {
      CheckOwnFile();
      returned = true;
    });
    return returned ? -1 : code;
  }

  std::string ProgramBytes() const { return tm.programDir.Read("KESTRUM.EXE"); }
  std::string VirCode() const { return tm.cDrive.Read("VIR-CODE"); }

  // The program file carries its name and its old stamp again.
  void ExpectNameAndStampBack() {
    EXPECT_TRUE(fs::exists(ProgramFile()));
    EXPECT_FALSE(fs::exists(tm.programDir.path() / "KESTRUM"));
    EXPECT_EQ(fs::last_write_time(ProgramFile()), SomeOldStamp());
  }
};

TEST_F(SelfIntegrity, IntactFileIsLeftAlone) {
  PlaceProgram(ShippedBytes() + "trailing bytes do not matter while the header is intact");
  EXPECT_EQ(RunSteps({"C:\\"}), -1);
  EXPECT_EQ(ExpectedSize, static_cast<int32_t>(ShippedBytes().size()));
  EXPECT_TRUE(ProgFileOpened);
  EXPECT_FALSE(AbnormalEnd);
  EXPECT_FALSE(tm.cDrive.Exists("VIR-CODE"));
  ExpectNameAndStampBack();
}

TEST_F(SelfIntegrity, AppendedCodeIsCutAndSaved) {
  const std::string infected = AppendedInfection(1000);
  PlaceProgram(infected);
  EXPECT_EQ(RunSteps({"C:\\"}), -1);
  EXPECT_EQ(ActualSize - ExpectedSize, 1000);
  EXPECT_EQ(ProgramBytes(), ShippedBytes());
  EXPECT_EQ(VirCode(), infected.substr(0, 28) + infected.substr(ShippedBytes().size()));
  EXPECT_TRUE(AbnormalEnd);
  ExpectNameAndStampBack();
}

TEST_F(SelfIntegrity, FileOfTheBareNameIsNeverTouched) {
  // A file named KESTRUM (no extension) blocks the rename: the program file
  // is checked and restored under its own name, the other file stays as it is.
  tm.programDir.Write("KESTRUM", "someone else's file");
  PlaceProgram(AppendedInfection(300));
  RunSteps({"C:\\"});
  EXPECT_EQ(ProgramBytes(), ShippedBytes());
  EXPECT_EQ(tm.programDir.Read("KESTRUM"), "someone else's file");
  EXPECT_EQ(VirCode().size(), 328u);
}

TEST_F(SelfIntegrity, ForeignCodeLongerThanTheCopyBufferIsSavedWhole) {
  const std::string infected = AppendedInfection(30'000);
  PlaceProgram(infected);
  RunSteps({"C:\\"});
  EXPECT_EQ(ProgramBytes(), ShippedBytes());
  ASSERT_EQ(VirCode().size(), 28u + 30'000u);
  EXPECT_EQ(VirCode(), infected.substr(0, 28) + infected.substr(ShippedBytes().size()));
}

TEST_F(SelfIntegrity, ProgramFileInLowerCaseIsTheOneChecked) {
  // DOS sees kestrum.exe as KESTRUM.EXE: it is the program file that is
  // checked and restored, and no shipped copy is put beside it.
  tm.programDir.Write("kestrum.exe", AppendedInfection(400));
  RunSteps({"C:\\"});
  EXPECT_EQ(ActualSize - ExpectedSize, 400);
  EXPECT_EQ(VirCode().size(), 428u);
  std::vector<std::string> programFiles;
  for (const auto& entry : fs::directory_iterator(tm.programDir.path())) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "KESTRUM.EXE") programFiles.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(programFiles.size(), 1u);
  EXPECT_EQ(tm.programDir.Read(programFiles[0]), ShippedBytes());
}

TEST_F(SelfIntegrity, HostNameOfTheProgramFileIsTheSameAfterTheRun) {
  // The extension is hidden while the file is read and given back after; the
  // host name comes back letter for letter, also after a restore.
  struct Case {
    const char* hostName;
    size_t appended;  // bytes of foreign code at its end
  };
  for (const Case c : {Case{"kestrum.exe", 0}, Case{"Kestrum.Exe", 0}, Case{"kEsTrUm.eXe", 400}}) {
    SCOPED_TRACE(c.hostName);
    TestMachine local;
    local.programDir.Write(c.hostName, c.appended ? AppendedInfection(c.appended) : ShippedBytes());
    local.config.programArgs = {"C:\\"};
    local.config.keys = "Enter";
    local.Start();
    ResetAllUnits();
    rtl::RunProgram([] { CheckOwnFile(); });
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(local.programDir.path())) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{c.hostName});
    EXPECT_TRUE(local.programDir.Read(c.hostName) == ShippedBytes());
  }
}

class Prepended : public SelfIntegrity, public testing::WithParamInterface<size_t> {};

TEST_P(Prepended, CodeInFrontIsSavedAndTheFileMovedBack) {
  const std::string foreign = ForeignCode(GetParam(), 'P');
  PlaceProgram(foreign + ShippedBytes());
  EXPECT_EQ(RunSteps({"C:\\"}), -1);
  EXPECT_EQ(ProgramBytes(), ShippedBytes());
  EXPECT_EQ(VirCode(), foreign);
  EXPECT_TRUE(AbnormalEnd);
  ExpectNameAndStampBack();
}

// Less than one block, a block and a bit, and more than the copy buffer.
INSTANTIATE_TEST_SUITE_P(Lengths, Prepended, testing::Values(1000, 4100, 13'000));

TEST_F(SelfIntegrity, ChangedHeaderWordWithoutSizeChangeIsRewritten) {
  std::string changed = ShippedBytes();
  PutWord(changed, 0x12, 0x1234);  // the checksum word
  PlaceProgram(changed);
  EXPECT_EQ(RunSteps({"C:\\"}), -1);
  EXPECT_EQ(ActualSize, ExpectedSize);
  EXPECT_EQ(ProgramBytes(), ShippedBytes());
  EXPECT_FALSE(tm.cDrive.Exists("VIR-CODE"));
  EXPECT_FALSE(AbnormalEnd);  // the memory search found nothing
  ExpectNameAndStampBack();
}

TEST_F(SelfIntegrity, ShorterFileWithChangedWordIsNotTouched) {
  std::string shorter = ShippedBytes().substr(0, ShippedBytes().size() - 100);
  PutWord(shorter, 0x12, 0x1234);
  PlaceProgram(shorter);
  EXPECT_EQ(RunSteps({"C:\\"}), -1);
  EXPECT_EQ(ActualSize - ExpectedSize, -100);
  EXPECT_EQ(ProgramBytes(), shorter);
  ExpectNameAndStampBack();
}

TEST_F(SelfIntegrity, ShorterFileWithChangedSignatureGetsItsHeaderButNoLength) {
  // A changed signature makes the restore run on a short file: the shipped
  // header goes back, but "cutting" at the larger shipped size would extend
  // the file with whatever the disk held, so its length stays.
  std::string shorter = ShippedBytes().substr(0, ShippedBytes().size() - 100);
  shorter[0] = 'Z';
  shorter[1] = 'M';
  PlaceProgram(shorter);
  EXPECT_EQ(RunSteps({"C:\\"}), -1);
  EXPECT_EQ(ActualSize - ExpectedSize, -100);
  EXPECT_EQ(ProgramBytes(), ShippedBytes().substr(0, shorter.size()));
  EXPECT_FALSE(tm.cDrive.Exists("VIR-CODE"));
  EXPECT_FALSE(AbnormalEnd);
  ExpectNameAndStampBack();
}

TEST_F(SelfIntegrity, GrownFileNeitherBranchRecognisesIsLeftAndReported) {
  // Foreign code in front, and the shipped image no longer where either
  // branch looks for it.
  std::string file = ForeignCode(500) + ShippedBytes();
  file[500 + 33] = 0x11;
  PlaceProgram(file);
  EXPECT_EQ(RunSteps({"C:\\"}), -1);
  EXPECT_EQ(ProgramBytes(), file);
  EXPECT_FALSE(tm.cDrive.Exists("VIR-CODE"));
  EXPECT_TRUE(AbnormalEnd);
  ExpectNameAndStampBack();
}

TEST_F(SelfIntegrity, ForceRestoreOnIntactFileEndsWithCode2) {
  PlaceProgram(ShippedBytes());
  EXPECT_EQ(RunSteps({"C:\\", "/x/fR"}), 2);
  EXPECT_EQ(ProgramBytes(), ShippedBytes());
  EXPECT_FALSE(tm.cDrive.Exists("VIR-CODE"));
  ExpectNameAndStampBack();
}

TEST_F(SelfIntegrity, ForceRestoreReturnsWhenTheResidentPatternIsFound) {
  tm.config.settings.residentPattern = true;
  PlaceProgram(ShippedBytes());
  EXPECT_EQ(RunSteps({"/FR"}), -1);
  EXPECT_TRUE(AbnormalEnd);
}

TEST_F(SelfIntegrity, ForceRestoreTakesTheFileAsItsOwnSize) {
  const std::string infected = AppendedInfection(700);
  PlaceProgram(infected);
  EXPECT_EQ(RunSteps({"/fr"}), 2);
  // With /FR the expected size is the actual one: only the header is
  // rewritten, nothing is cut or saved.
  EXPECT_EQ(ProgramBytes().size(), infected.size());
  EXPECT_EQ(ProgramBytes().substr(0, 28), ShippedBytes().substr(0, 28));
  EXPECT_FALSE(tm.cDrive.Exists("VIR-CODE"));
  ExpectNameAndStampBack();
}

TEST_F(SelfIntegrity, BuildModeWritesTheHeaderSourceAndEnds) {
  PlaceProgram(ShippedBytes());
  EXPECT_EQ(RunSteps({BuildModeCode}), 0);
  const std::string text = tm.cDrive.Read(HeaderSourceName);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.substr(0, 21), "procedure Z;\r\nbegin\r\n");
  EXPECT_NE(text.find("\r\nb[1] := 23117;\r\n"), std::string::npos);
  const std::string shipped = ShippedBytes();
  const size_t imageWord = machine::Le16(shipped, 8) * 16u + 1;
  const unsigned word15 = machine::Le16(shipped, imageWord);
  EXPECT_NE(text.find("\r\nb[15] := " + std::to_string(word15) + ";\r\nend;\r\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 6), "end;\r\n");
}

// The start-up sets the text colours to 0 on 0 before the self-integrity
// steps: every line they write must still be readable, "Press any key..."
// above all, and the colours are the start-up's again afterwards.
TEST_F(SelfIntegrity, MessagesBeforeTheScreenAreReadable) {
  PlaceProgram(AppendedInfection(1000));
  tm.config.programArgs = {"C:\\"};
  tm.config.keys = "Enter";
  tm.Start();
  ResetAllUnits();
  rtl::RunProgram([] { CheckOwnFile(); });
  EXPECT_EQ(TextFore, 0);
  EXPECT_EQ(TextBack, 0);
  const uint8_t* screen = LiveScreen();
  for (const std::string text :
       {"Size changed by 1000 bytes!", "The file was self restored!",
        "Rebooting after restoration is recommended!",
        "VIR-CODE file generated. Check with HALDOR!", "Press any key..."}) {
    SCOPED_TRACE(text);
    std::string shown;
    for (int cell = 0; cell < 80 * 25; ++cell) shown += static_cast<char>(screen[2 * cell]);
    const size_t at = shown.find(text);
    ASSERT_NE(at, std::string::npos);
    const uint8_t attr = screen[2 * at + 1];
    EXPECT_NE(attr & 0x0F, attr >> 4) << "attribute " << int{attr};
  }
}

TEST_F(SelfIntegrity, MemorySearchFindsThePatternUnlessAKeyIsWaiting) {
  tm.config.settings.residentPattern = true;
  tm.Start();
  ResetAllUnits();
  AbnormalEnd = false;
  EXPECT_TRUE(ScanMemoryForVirus());
  EXPECT_TRUE(AbnormalEnd);
}

TEST_F(SelfIntegrity, MemorySearchStopsAtAWaitingKeyAndDiscardsIt) {
  tm.config.settings.residentPattern = true;
  tm.config.keys = "~x";
  tm.Start();
  ResetAllUnits();
  AbnormalEnd = false;
  const uint16_t before = ReadScreenCell(1, 79);
  EXPECT_FALSE(ScanMemoryForVirus());
  EXPECT_FALSE(AbnormalEnd);
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ(ReadScreenCell(1, 79), before);
}

// The whole program: the restore's messages, then the scan, and exit code 1
// at the end because the program file had grown.
TEST_F(SelfIntegrity, RestoredProgramEndsWithCode1) {
  PlaceProgram(AppendedInfection(1000));
  tm.config.programArgs = {"C:\\"};
  tm.config.keys = "Enter Enter Enter Enter";
  const fs::path log =
      tm.cDrive.path().parent_path() / (tm.cDrive.path().filename().string() + "-screens.txt");
  tm.config.screenLogFile = log.string();
  tm.Start();
  EXPECT_EQ(RunKestrum(), 1);
  tm.m().Finish();
  const std::string screens = ReadHostFile(log);
  fs::remove(log);
  EXPECT_NE(screens.find("Size changed by 1000 bytes!"), std::string::npos);
  EXPECT_NE(screens.find("The file was self restored!"), std::string::npos);
  EXPECT_NE(screens.find("VIR-CODE file generated. Check with HALDOR!"), std::string::npos);
  EXPECT_EQ(ProgramBytes(), ShippedBytes());
}

}  // namespace
}  // namespace kestrum::test
