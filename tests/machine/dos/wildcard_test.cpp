/*
 * Checks DOS wildcard matching from a table, and the eleven-character form of a name, eight for
 * the name and three for the extension. Blanks fill the unused places, which is why "?" can match
 * nothing at the end of a name.
 */
#include <gtest/gtest.h>

#include "machine/dos/wildcard.h"

namespace {

struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(DosWildcard, MatchTable) {
  const MatchCase cases[] = {
      {"*.*", "FORMAT.COM", true},
      {"*.*", "README", true},
      {"*.*", ".", true},
      {"*.*", "..", true},
      {"*", "README", true},
      {"*", "FORMAT.COM", false},  // "*" alone leaves the extension blank
      {"*", ".", true},
      {"*.COM", "FORMAT.COM", true},
      {"*.COM", "FORMAT.EXE", false},
      {"*.COM", "COMMAND", false},
      {"FOO.", "FOO", true},
      {"FOO.", "FOO.TXT", false},
      {"FO?", "FO", true},  // a trailing "?" also matches nothing
      {"FO?", "FOX", true},
      {"FO?", "FOXY", false},
      {"?????.???", "AB.C", true},
      {"A*B.TXT", "AXYZ.TXT", true},  // what follows the star is ignored
      {"*.C*", "X.COM", true},
      {"*.C*", "X", false},
      {"FORMAT.COM", "FORMAT.COM", true},
      {"format.com", "FORMAT.COM", true},
      {"FORMAT.COM", "FORMAT.CO", false},
      {"????????.???", "ABCDEFGH.IJK", true},
      {"", "A", false},
  };
  // Matches takes the name first, the reverse of the order in the table.
  for (const MatchCase& c : cases)
    EXPECT_EQ(machine::wildcard::Matches(c.name, c.pattern), c.matches)
        << c.pattern << " vs " << c.name;
}

TEST(DosWildcard, EntryForm) {
  // The star fills the rest of its own field with "?", seven here, and the short extension is
  // padded with a blank.
  EXPECT_EQ(machine::wildcard::ToEntryForm("A*.C?"), "A???????C? ");
  EXPECT_EQ(machine::wildcard::ToEntryForm(".."), "..         ");
}

}  // namespace
