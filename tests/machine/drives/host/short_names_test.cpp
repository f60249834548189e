/*
 * Checks how long or awkward host file names are turned into DOS 8.3 names. The table cases run
 * through Assign, which pairs what AssignDosNames returns with the names that went in, so whole
 * maps are compared and the order of the answers drops out. Each expected name also has to pass
 * IsValidDosName, which holds the assigner and the validator to the same rules. Separate tests
 * cover pins, which carry names over from an earlier assignment, and the host name a file gets
 * when its extension changes.
 */
#include "machine/drives/host/short_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace machine::short_names {
namespace {

using Names = std::map<std::string, std::string>;  // host name -> DOS name

// Result i belongs to host name i, so AssignDosNames has to answer in input order. The host names
// must differ: a repeated one would leave a single entry holding the later result.
Names Assign(const std::vector<std::string>& hostNames, const Pins& pins = {}) {
  const auto dos = AssignDosNames(hostNames, pins);
  Names out;
  for (size_t i = 0; i < hostNames.size(); ++i) out[hostNames[i]] = dos[i];
  return out;
}

// The maps are compared whole, so expected needs an entry for every host name, even one that stays
// as it is.
struct Case {
  const char* what;
  std::vector<std::string> hostNames;
  Names expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// A failure then shows the label and not the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.what;
}

class AliasTable : public ::testing::TestWithParam<Case> {};

TEST_P(AliasTable, GivesTheDosNames) {
  const Case& c = GetParam();
  EXPECT_EQ(Assign(c.hostNames), c.expected);
  // The order the host hands the names in changes nothing.
  std::vector<std::string> reversed(c.hostNames.rbegin(), c.hostNames.rend());
  EXPECT_EQ(Assign(reversed), c.expected);
  for (const auto& [host, dos] : c.expected) EXPECT_TRUE(IsValidDosName(dos)) << dos;
}

// The last dot splits off the extension, and a base that was altered or cut gets a ~n tail within
// eight characters: ~9 leaves six letters (LONGNA~9), ~10 only five (LONGN~10). A name that fits
// exactly is served first, so LONGNA~1.TXT pushes the long names on to ~2 and ~3. Literals such as
// "\xCE\xB4" "elta" are split because a hex escape would swallow the e as another digit. The bytes
// C1 81 would decode loosely to A and clash with A.COM. Tests are named by index since GoogleTest
// allows no spaces there.
INSTANTIATE_TEST_SUITE_P(
    ShortNames, AliasTable,
    ::testing::Values(
        Case{"plain",
             {"README.TXT", "command.com", "Mixed.Bat", "NOEXT"},
             {{"README.TXT", "README.TXT"},
              {"command.com", "COMMAND.COM"},
              {"Mixed.Bat", "MIXED.BAT"},
              {"NOEXT", "NOEXT"}}},
        Case{"case twins: the first in byte order keeps the name",
             {"readme.txt", "README.TXT", "ReadMe.txt"},
             {{"README.TXT", "README.TXT"},
              {"ReadMe.txt", "README~1.TXT"},
              {"readme.txt", "README~2.TXT"}}},
        Case{"long names and an exact name that holds ~1",
             {"longname1.txt", "longname2.txt", "LONGNA~1.TXT"},
             {{"LONGNA~1.TXT", "LONGNA~1.TXT"},
              {"longname1.txt", "LONGNA~2.TXT"},
              {"longname2.txt", "LONGNA~3.TXT"}}},
        Case{"ten collisions shorten the base",
             {"longname0.c", "longname1.c", "longname2.c", "longname3.c", "longname4.c",
              "longname5.c", "longname6.c", "longname7.c", "longname8.c", "longname9.c"},
             {{"longname0.c", "LONGNA~1.C"},
              {"longname1.c", "LONGNA~2.C"},
              {"longname2.c", "LONGNA~3.C"},
              {"longname3.c", "LONGNA~4.C"},
              {"longname4.c", "LONGNA~5.C"},
              {"longname5.c", "LONGNA~6.C"},
              {"longname6.c", "LONGNA~7.C"},
              {"longname7.c", "LONGNA~8.C"},
              {"longname8.c", "LONGNA~9.C"},
              {"longname9.c", "LONGN~10.C"}}},
        Case{"spaces and refused characters",
             {"my file.txt", "a+b=c.txt", "x;y,z.doc", "test [x]", "tab\tname",
              "a\x01"
              "b.txt"},
             {{"my file.txt", "MYFILE~1.TXT"},
              {"a+b=c.txt", "ABC~1.TXT"},
              {"x;y,z.doc", "XYZ~1.DOC"},
              {"test [x]", "TESTX~1"},
              {"tab\tname", "TABNAM~1"},
              {"a\x01"
               "b.txt",
               "AB~1.TXT"}}},
        Case{"device names with and without extension",
             {"con.sys", "AUX", "Com3.txt", "clock$", "nul.", "lpt9.prn", "COM0.TXT", "LPT10"},
             {{"con.sys", "CON~1.SYS"},
              {"AUX", "AUX~1"},
              {"Com3.txt", "COM3~1.TXT"},
              {"clock$", "CLOCK$~1"},
              {"nul.", "NUL~1"},
              {"lpt9.prn", "LPT9~1.PRN"},
              {"COM0.TXT", "COM0.TXT"},
              {"LPT10", "LPT10"}}},
        Case{"dots: several, leading, trailing, long extensions",
             {"archive.tar.gz", "page.html", ".profile", "readme.", "a.b.c", "x.longext"},
             {{"archive.tar.gz", "ARCHIV~1.GZ"},
              {"page.html", "PAGE~1.HTM"},
              {".profile", "PROFIL~1"},
              {"readme.", "README~1"},
              {"a.b.c", "AB~1.C"},
              {"x.longext", "X~1.LON"}}},
        Case{"code page 437 and what it cannot show",
             {"\xCE\xB4"
              "elta.txt",
              "\xCE\xB4\xCE\xB4\xCE\xB4\xCE\xB4\xCE\xB4\xCE\xB4"
              "\xCE\xB4\xCE\xB4\xCE\xB4.txt",
              "\xE6\x97\xA5\xE6\x9C\xAC.txt", "caf\xE9.txt", "caf\xC3\xA9.txt"},
             {{"\xCE\xB4"
               "elta.txt",
               "\xEB"
               "ELTA.TXT"},
              {"\xCE\xB4\xCE\xB4\xCE\xB4\xCE\xB4\xCE\xB4\xCE\xB4\xCE\xB4\xCE\xB4\xCE\xB4.txt",
               "\xEB\xEB\xEB\xEB\xEB\xEB~1.TXT"},
              {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "_~1.TXT"},
              {"caf\xE9.txt", "CAF~1.TXT"},
              {"caf\xC3\xA9.txt", "CAF\x82.TXT"}}},
        Case{"a letter spelt in too many bytes is not UTF-8",
             {"\xC1\x81.com", "A.COM"},
             {{"A.COM", "A.COM"}, {"\xC1\x81.com", "_~1.COM"}}}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

// Without the pin verylongnamf.com, first in byte order, would take ~1. The pin holds it at ~2,
// and the newcomer gets the lowest number still free.
TEST(ShortNames, PinsKeepNamesHandedOutBefore) {
  // verylongnamf.com was VERYLO~2.COM; with the first one gone it stays so.
  const Names names =
      Assign({"verylongnamf.com", "verylongnamg.com"}, {{"verylongnamf.com", "VERYLO~2.COM"}});
  EXPECT_EQ(names.at("verylongnamf.com"), "VERYLO~2.COM");
  EXPECT_EQ(names.at("verylongnamg.com"), "VERYLO~1.COM");
}

// The old extension decides the case of the new one, not the stem: VeryLongName.com gives .krx,
// VeryLongName.COM gives .KRX. Only the part after the last dot is replaced, and an empty
// extension takes the dot away too.
TEST(ShortNames, StemKeepsItsCaseForANewExtension) {
  EXPECT_EQ(StemWithExtension("verylongname.com", "KRX"), "verylongname.krx");
  EXPECT_EQ(StemWithExtension("VERY LONG NAME.COM", "KRX"), "VERY LONG NAME.KRX");
  EXPECT_EQ(StemWithExtension("VeryLongName.com", "KRX"), "VeryLongName.krx");
  EXPECT_EQ(StemWithExtension("VeryLongName.COM", "KRX"), "VeryLongName.KRX");
  EXPECT_EQ(StemWithExtension("archive.tar.gz", "KRX"), "archive.tar.krx");
  EXPECT_EQ(StemWithExtension("noext long", "KRX"), "noext long.krx");
  EXPECT_EQ(StemWithExtension("long name.com", ""), "long name");
}

TEST(ShortNames, ValidDosNames) {
  for (const char* good : {"A", "ABCDEFGH.XYZ", "LONGNA~1.TXT",
                           "\xEB"
                           "ELTA",
                           "A-B_C!.$$$"}) {
    EXPECT_TRUE(IsValidDosName(good)) << good;
  }
  // Each entry breaks a rule: length of base or extension, a misplaced or second dot, a refused
  // character, lower case, or a device name, which stays reserved with an extension (NUL.TXT).
  for (const char* bad : {"", "ABCDEFGHI", "A.ABCD", "A.", ".A", "A.B.C", "A B", "A[1]", "a", "CON",
                          "NUL.TXT", "COM1", "A+B"}) {
    EXPECT_FALSE(IsValidDosName(bad)) << bad;
  }
}

}  // namespace
}  // namespace machine::short_names
