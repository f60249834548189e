// A host drive's changes under a cut-off or a failing write: an existing
// file's bytes are overwritten through a copy that takes its place whole at
// the close, and a change that fails changes nothing.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "machine/core/write_gate.h"
#include "tests/machine/drives/host/host_drive_fixture.h"

namespace kestrum::test {
namespace {

namespace open_mode = machine::open_mode;
namespace write_gate = machine::write_gate;

// The write gate is shared state outside the fixture, so the destructor disarms it; that happens
// even when an ASSERT leaves a test early, and the next test starts with writes working.
class HostDriveWriteSafety : public HostDriveTest {
 protected:
  ~HostDriveWriteSafety() override { write_gate::Arm(0, 0, write_gate::FailKind::kIo); }

  std::unique_ptr<machine::OpenFile> OpenOk(const std::string& path, uint8_t mode) {
    std::unique_ptr<machine::OpenFile> file;
    EXPECT_EQ(drive().Open(path, mode, file), 0) << path;
    return file;
  }
  // Seeks from the start of the file, so a test need not track the position, and leaves the handle
  // just behind the bytes written. The result is that of the write.
  static machine::DosResult Put(machine::OpenFile& file, uint32_t at, const std::string& bytes) {
    uint32_t pos = 0, put = 0;
    file.Seek(at, machine::SeekOrigin::kStart, pos);
    return file.Write(reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<uint32_t>(bytes.size()), put);
  }
};

TEST_F(HostDriveWriteSafety, AnOverwriteReachesTheFileWholeAtTheClose) {
  const std::string old = std::string(3000, 'o');
  dir.Write("PROG.EXE", old);
  ::chmod((dir.path() / "PROG.EXE").c_str(), 0640);
  auto file = OpenOk("\\PROG.EXE", open_mode::kReadWrite);
  ASSERT_EQ(Put(*file, 0, "HEAD"), 0);
  uint32_t pos = 0;
  file->Seek(100, machine::SeekOrigin::kStart, pos);
  ASSERT_EQ(file->TruncateHere(), 0);
  EXPECT_EQ(file->Size(), 100u);         // the handle sees its changes
  EXPECT_EQ(dir.Read("PROG.EXE"), old);  // the file is still the old one, whole
  ASSERT_EQ(file->Close(), 0);
  // The truncate at 100 cuts the new content: 4 bytes of HEAD and 96 of the old ones.
  EXPECT_EQ(dir.Read("PROG.EXE"), "HEAD" + old.substr(4, 96));
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "PROG.EXE").c_str(), &st), 0);
  // The copy that took the file's place must carry its permissions, here a mode chosen to differ
  // from the usual default.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A single name in the folder shows that the working copy did not stay behind.
  EXPECT_EQ(HostNames(), std::vector<std::string>{"PROG.EXE"});
}

TEST_F(HostDriveWriteSafety, OtherHandlesAndChangesSeeThePendingOverwriteAtOnce) {
  dir.Write("A.TXT", "abcdef");
  auto writer = OpenOk("\\A.TXT", open_mode::kReadWrite);
  ASSERT_EQ(Put(*writer, 0, "XY"), 0);
  // A handle opened after the overwrite reads it, as DOS shows it.
  EXPECT_EQ(ReadDos("\\A.TXT"), "XYcdef");
  ASSERT_EQ(Put(*writer, 2, "Z"), 0);  // in place now, seen at once too
  EXPECT_EQ(ReadDos("\\A.TXT"), "XYZdef");
  // A rename before the close takes the changed file along; the close
  // brings nothing back under the old name.
  auto second = OpenOk("\\A.TXT", open_mode::kReadWrite);
  ASSERT_EQ(Put(*second, 0, "Q"), 0);
  ASSERT_EQ(drive().Rename("\\A.TXT", "\\B.TXT"), 0);
  EXPECT_EQ(second->Close(), 0);
  EXPECT_EQ(writer->Close(), 0);
  EXPECT_EQ(HostNames(), std::vector<std::string>{"B.TXT"});
  // Each overwrite builds on the one before, across both handles: abcdef, XYcdef, XYZdef, then
  // QYZdef.
  EXPECT_EQ(dir.Read("B.TXT"), "QYZdef");
}

TEST_F(HostDriveWriteSafety, AHandleWhoseChangeFailedLeavesTheFileAsItWas) {
  for (const auto kind : {write_gate::FailKind::kIo, write_gate::FailKind::kFull}) {
    dir.Write("PROG.EXE", "0123456789");
    auto file = OpenOk("\\PROG.EXE", open_mode::kReadWrite);
    // Armed so that the Put still succeeds and the truncate after it fails, which leaves the
    // handle with half of its changes made.
    write_gate::Arm(0, 2, kind);
    ASSERT_EQ(Put(*file, 0, "AB"), 0);
    uint32_t pos = 0;
    file->Seek(5, machine::SeekOrigin::kStart, pos);
    EXPECT_NE(file->TruncateHere(), 0);
    // The close reports the failure too and drops the pending changes, so even the AB that was
    // written without an error never reaches the file.
    EXPECT_NE(file->Close(), 0);
    EXPECT_EQ(dir.Read("PROG.EXE"), "0123456789");
  }
}

TEST_F(HostDriveWriteSafety, BytesAddedAtTheEndGoInPlace) {
  dir.Write("HALDOR.RPT", "head\r\n");
  auto file = OpenOk("\\HALDOR.RPT", open_mode::kWrite);
  // Position 6 is the length of "head\r\n", so no old byte is overwritten and no copy is needed;
  // the host file shows the new line before the close.
  ASSERT_EQ(Put(*file, 6, "line\r\n"), 0);
  EXPECT_EQ(dir.Read("HALDOR.RPT"), "head\r\nline\r\n");
  EXPECT_EQ(file->Close(), 0);
}

// One change to try under a failing gate; the name labels the failure message.
struct FailingChange {
  const char* name;
  std::function<machine::DosResult(machine::Drive&)> change;
};

TEST_F(HostDriveWriteSafety, AFailingChangeReportsTheErrorAndChangesNothing) {
  dir.Write("A.COM", "abc");
  // "empty" is a create on an existing file, which would cut it to nothing if it went through.
  const FailingChange changes[] = {
      {"create",
       [](machine::Drive& d) {
         std::unique_ptr<machine::OpenFile> f;
         return d.Create("\\NEW.TXT", 0, f);
       }},
      {"empty",
       [](machine::Drive& d) {
         std::unique_ptr<machine::OpenFile> f;
         return d.Create("\\A.COM", 0, f);
       }},
      {"rename", [](machine::Drive& d) { return d.Rename("\\A.COM", "\\A.KRX"); }},
      {"delete", [](machine::Drive& d) { return d.Remove("\\A.COM"); }},
      {"attributes", [](machine::Drive& d) { return d.SetAttributes("\\A.COM", 0x01); }},
      {"folder", [](machine::Drive& d) { return d.MakeDirectory("\\SUB"); }},
  };
  for (const FailingChange& c : changes) {
    // Each change runs once per kind of failure and must return that kind's code. A.COM is written
    // just once, before the loops, so damage from one run would also show in the later ones.
    for (const auto& [kind, code] :
         {std::pair{write_gate::FailKind::kIo, 31}, std::pair{write_gate::FailKind::kFull, 5}}) {
      SCOPED_TRACE(c.name);
      // Here the first gated step already fails. The gate is disarmed again before the checks.
      write_gate::Arm(0, 1, kind);
      EXPECT_EQ(c.change(drive()), code);
      write_gate::Arm(0, 0, kind);
      EXPECT_EQ(HostNames(), std::vector<std::string>{"A.COM"});
      EXPECT_EQ(dir.Read("A.COM"), "abc");
      struct stat st {};
      ASSERT_EQ(::stat((dir.path() / "A.COM").c_str(), &st), 0);
      // The attributes change asks for read-only, which would have cleared this bit.
      EXPECT_TRUE(st.st_mode & S_IWUSR);
    }
  }
}

}  // namespace
}  // namespace kestrum::test
