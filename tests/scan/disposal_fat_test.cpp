// Remove mode on a FAT image: the renames go through the machine's own FAT
// driver, and the image passes an independent check afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"

namespace kestrum {
namespace {

// Returns the raw status from std::system: 0 means the command succeeded, but another value is not
// simply its exit code. The output is discarded.
int Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str());
}

// Collects standard output only, so a caller that wants the error text adds 2>&1 itself. If popen
// fails the result is empty, and the command's exit status is dropped.
std::string ShellOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

TEST(DisposalOnFat, RenamesKeepAttributesAndLeaveTheImageClean) {
  KESTRUM_REQUIRE_TOOLS("mkfs.fat", "mcopy", "fsck.fat", "mattrib");
  test::TempDir work;
  const std::string image = (work.path() / "c.img").string();
  work.Write("A.COM", test::SignatureFile(1000, 2300));
  work.Write("B.COM", test::SignatureFile(3000, 2400));
  work.Write("CLEAN.COM", test::PlainFile(3000, 0xE9));
  // Set in front of each mtools command as an environment variable; it makes mtools skip its
  // sanity checks of the image.
  const std::string m = "MTOOLS_SKIP_CHECK=1 ";
  // -C creates the image file, with a size in blocks of 1024 bytes: 4096 of them make 4 MiB.
  ASSERT_EQ(Shell("mkfs.fat -C " + image + " 4096"), 0);
  ASSERT_EQ(Shell(m + "mmd -i " + image + " ::/SUB"), 0);
  ASSERT_EQ(Shell(m + "mcopy -i " + image + " " + (work.path() / "A.COM").string() + " ::/A.COM"),
            0);
  ASSERT_EQ(
      Shell(m + "mcopy -i " + image + " " + (work.path() / "B.COM").string() + " ::/SUB/B.COM"), 0);
  ASSERT_EQ(Shell(m + "mcopy -i " + image + " " + (work.path() / "CLEAN.COM").string() +
                  " ::/SUB/CLEAN.COM"),
            0);
  // Read-only and hidden are set before the run, so the rename has to cope with a read-only file
  // and bring both bits over to the new name.
  ASSERT_EQ(Shell(m + "mattrib -i " + image + " +r +h ::/SUB/B.COM"), 0);

  test::TestMachine tm;
  // The image is to be drive C, so the drives already in the configuration go first.
  tm.config.drives.clear();
  tm.config.drives.push_back(machine::DriveSpec{'C', {image}, false, false, false});
  // The a and Enter choose All at the first finding, which also covers the second file without
  // another prompt.
  const test::ScanRun run = test::RunScan(tm, {"C:\\", "/R"}, "a Enter n");
  // The tools below read the image file directly, so the machine is finished first.
  tm.m().Finish();
  EXPECT_EQ(run.code, 0) << run.console;
  EXPECT_EQ(test::LinesStartingWith(run.lines, "B.COM"),
            std::vector<std::string>{"B.COM, is infected by Big Morlap, renamed to *.KRX."});

  // With -n the check only reports and changes nothing, so the listings below still show what the
  // run left behind.
  EXPECT_EQ(Shell("fsck.fat -n " + image), 0) << ShellOutput("fsck.fat -n " + image + " 2>&1");
  const std::string root = ShellOutput(m + "mdir -a -b -i " + image + " ::/");
  EXPECT_NE(root.find("A.KRX"), std::string::npos) << root;
  EXPECT_EQ(root.find("A.COM"), std::string::npos) << root;
  EXPECT_NE(root.find("HALDOR.RPT"), std::string::npos) << root;
  const std::string sub = ShellOutput(m + "mdir -a -b -i " + image + " ::/SUB");
  EXPECT_NE(sub.find("B.KRX"), std::string::npos) << sub;
  EXPECT_NE(sub.find("CLEAN.COM"), std::string::npos) << sub;
  std::string attrs = ShellOutput(m + "mattrib -i " + image + " ::/SUB/B.KRX");
  // Cut off before the path: the R in B.KRX would otherwise satisfy the read-only check whatever
  // the attributes are.
  attrs = attrs.substr(0, attrs.find("::"));
  EXPECT_NE(attrs.find("R"), std::string::npos) << attrs;
  EXPECT_NE(attrs.find("H"), std::string::npos) << attrs;
  // The renamed file's bytes are the ones it had.
  EXPECT_TRUE(ShellOutput(m + "mtype -i " + image + " ::/SUB/B.KRX") ==
              test::SignatureFile(3000, 2400));
}

}  // namespace
}  // namespace kestrum
