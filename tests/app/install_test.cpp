// `cmake --install` into a scratch prefix: the program (stripped), its manual
// page, the shell completions and the copyright file where the system looks
// for them, and the installed program runs from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/cli.h"
#include "tests/support/required_tools.h"
#include "tests/support/shell.h"
#include "tests/support/spine_support.h"
#include "tests/support/test_machine.h"

namespace {

using kestrum::test::ShellQuote;

TEST(Install, PutsEachFileWhereTheSystemLooksAndTheProgramRuns) {
  KESTRUM_REQUIRE_TOOLS("cmake");
  kestrum::test::TempDir prefix;
  const std::string install = "cmake --install " + ShellQuote(KESTRUM_BUILD_DIR) + " --prefix " +
                              ShellQuote(prefix.str()) + " >/dev/null 2>&1";
  ASSERT_EQ(kestrum::test::ShellStatus(install), 0) << install;
  for (const char* file :
       {"bin/kestrum", "share/man/man1/kestrum.1.gz", "share/man/man1/kestrum-batch.1.gz",
        "share/bash-completion/completions/kestrum", "share/zsh/vendor-completions/_kestrum",
        "share/doc/kestrum/copyright"}) {
    EXPECT_GT(std::filesystem::file_size(prefix.path() / file), 0u) << file;
  }
  // Installed without the build's debug information.
  KESTRUM_REQUIRE_TOOLS("readelf");
  const std::string sections = kestrum::test::ShellCapture(
      "readelf -S --wide " + ShellQuote((prefix.path() / "bin/kestrum").string()));
  EXPECT_NE(sections.find(".text"), std::string::npos) << sections;
  EXPECT_EQ(sections.find(".debug_info"), std::string::npos)
      << "the installed program is not stripped";
  EXPECT_NE(kestrum::test::ReadHostFile((prefix.path() / "share/doc/kestrum/copyright").string())
                .find("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
            std::string::npos);
  const std::string kestrum = ShellQuote((prefix.path() / "bin/kestrum").string());
  EXPECT_EQ(kestrum::test::ShellCapture(kestrum + " --version"),
            std::string("kestrum ") + kestrum::app::kVersion + "\n");
  // The installed page is the generated one, compressed.
  EXPECT_EQ(kestrum::test::ShellCapture(
                "zcat " + ShellQuote((prefix.path() / "share/man/man1/kestrum.1.gz").string())),
            kestrum::test::ReadHostFile(std::string(KESTRUM_DOC_DIR) + "/kestrum.1"));
}

}  // namespace
