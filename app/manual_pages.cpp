// The manual pages' running text: description, drives, input script, exit
// statuses, files, environment and examples.
#include <array>

#include "app/manual.h"

namespace kestrum::app::manual {

namespace {

// Two paragraphs, divided by the \n\n. The doubled backslashes are single ones in memory, so the
// reader sees C:\DOS /R and c:\dos/r. The text is printed without going through Expand(), unlike
// the sections below.
constexpr const char* kDescription =
    "KESTRUM searches DOS disks for the COM-program virus \"Big Morlap\" and, when asked, takes "
    "infected programs out of use. It is a DOS program; on a Linux host it runs on a machine "
    "built into the kestrum executable: a PC with DOS whose drives are host directories or disk "
    "images, whose screen is the terminal (or a screen kept in memory), and whose keyboard and "
    "mouse are the terminal's (or a script).\n\n"
    "Host options begin with -- and come first; each takes its value after a blank or an equals "
    "sign (--drive C=/srv/dos or --drive=C=/srv/dos). The first argument that is not a host "
    "option, and everything after a lone --, is the program's own command line: its parameters "
    "exactly as DOS would hand them over. They are joined without blanks and found in any letter "
    "case, so C:\\DOS /R and c:\\dos/r mean the same. A host option given after the program's "
    "parameters goes to the program, and kestrum warns about it. A host directory or file given "
    "where the program expects a DOS target is refused with the command that scans it.";

constexpr Section kSections[] = {
    {"DRIVES",
     "Without --drive C=... or --hdd, drive C: is the host's current directory. With --hdd it "
     "never is: an image that yields no FAT partition is refused (status 65) unless --drive C= "
     "names C: as well. One image file backs one drive or disk: naming it for two is refused "
     "(status 64) unless every one of them is read-only.\n\n"
     "A host directory drive "
     "shows DOS names: valid 8.3 names appear upper-cased; any other host name (long names, "
     "lower- and upper-case twins, blanks, characters DOS refuses, DOS device names such as CON) "
     "gets a stable short alias in the DOS manner (LONGNA~1.TXT). DOS name bytes from 80h up are "
     "code page 437 characters, on the host the matching Unicode characters in UTF-8. No DOS "
     "path reaches outside its drive's directory. A symbolic link to a folder inside the drive is "
     "not listed (the folder is there once, under its own name); a link to a file inside the "
     "drive is a read-only file that reads its target.\n\n"
     "A drive given as a regular file is a disk image, read and written through the machine's "
     "own FAT12/FAT16/FAT32 driver; a write never leaves an image damaged, and an image the host "
     "does not let you write is a write-protected disk. An image must be a file: a pipe or a "
     "character device (such as /dev/stdin) is refused. A diskette drive (A or B) given more "
     "than once holds a queue of images: each Yes to \"Another Diskette [Yes/No]?\" brings the "
     "next; after the last the drive is empty."},
    {"COLLECTIONS",
     "kestrum batch [--jobs N] [--findings FILE] [--images] [--remove-all] PATH... scans many "
     "folders and disk images, each in a headless, unattended kestrum run of its own, several "
     "at a time, with one JSON Lines stream of records and a summary at the end; nothing is "
     "written to any item unless --remove-all is given. See kestrum batch --help and "
     "kestrum-batch(1)."},
    {"INPUT SCRIPT",
     "--keys takes user actions separated by blanks: a printable character (y, Y, 7; a "
     "character of code page 437 beyond ASCII, such as \u00e9, is the key DOS gives when it is "
     "typed with Alt and the number pad); a key name "
     "({KEYS}; letter case does not matter); 0xHHHH, a raw 16-bit key code; or "
     "click:BUTTONS[:COL:ROW], a mouse press and release with BUTTONS one of {BUTTONS}, the "
     "pointer at text column COL and row ROW (1-based; default: where the pointer is).\n\n"
     "An action is taken when the program waits for input without a time limit. An action "
     "prefixed with ~ is taken instead at the program's next check for input that does not wait "
     "(a poll, or a step of a timed wait); ~ACTION@N at its N-th such check after the previous "
     "action was taken. Timed message boxes that nobody answers run out as they would. In "
     "headless mode, when the script has run out while the program waits for input, kestrum "
     "ends with status 74 and names what the screen asks for."},
    {"SCREEN FILES",
     "Every text the machine writes (screen files, console lines on standard output) is the "
     "screen's code page 437 mapped to Unicode in UTF-8, with the glyphs of bytes 01h-1Fh and "
     "7Fh; byte 00h is written as a space. Files are written whole or not at all: a temporary "
     "file beside the target is renamed into place."},
};

// These are the statuses of a single run without --status findings. A 0 says nothing about
// infections, since a refusal of the program also ends with it, and a 1 does not stand for a find.
// A script that wants a verdict uses --status findings, which gives 0, 1 and 2 other meanings and
// leaves 64 to 74 as they are here.
constexpr Entry kExitStatus[] = {
    {"0",
     "the program's normal end, and every refusal of the program (/COMP, no such drive, drive "
     "not ready, Quit at the prompt, an unusable report medium, ...)"},
    {"1",
     "the walk was quit with Esc or the right mouse button, piggybacking was detected, or an end "
     "after a declined memory warning, a restored program file, or a damaged program file with "
     "the resident virus pattern found in memory"},
    {"2", "possible at the end after a restore of the program file forced with /FR"},
    {"64", "a wrong host option or machine setting"},
    {"65", "a disk image that cannot be used"},
    {"66", "a drive path that does not exist"},
    {"70", "an internal error"},
    {"74",
     "the input script ran out while the program waits for input (headless), or a screen file, "
     "standard output or the program file on the program drive (a full disk) could not be "
     "written"},
};

// A term may be a path, a pattern or a description, since it is only printed in bold and nothing
// here opens it. The last row names the output options one by one, so a new host option that
// writes a file at the end of a run has to be added there as well as to the option table.
constexpr Entry kFiles[] = {
    {"$XDG_DATA_HOME/kestrum/KESTRUM.EXE",
     "the program file on the default program drive (~/.local/share/kestrum without "
     "XDG_DATA_HOME); the shipped copy is put there when it is missing"},
    {"HALDOR.RPT",
     "the scan report the program writes at the root of the target drive (or on its program "
     "drive when the target drive cannot take it)"},
    {"*.KRX", "infected programs renamed in remove mode (/R)"},
    {"VIR-CODE", "foreign code cut off the program file when it restores itself"},
    {"QZ.INI, CONFIG.SYS",
     "the family scanner's settings file and the boot configuration, written by the clean-boot "
     "hand-off when the handoff setting enables it"},
    {"$TMPDIR/kestrum-demo-*", "the demo drive of --demo, removed at the end"},
    {"FILE of --screen, --screen-attrs, --screenshot, --record, --findings",
     "written when the process ends, whole or not at all (--screen-log is appended to as the "
     "run goes; --findings - is standard output)"},
};

// The first two rows belong together: HOME counts for the default program drive only when
// XDG_DATA_HOME does not give its place. ManPage() prints this table before the files, although
// Page holds it after them.
constexpr Entry kEnvironment[] = {
    {"XDG_DATA_HOME", "where the default program drive lives (kestrum/ below it)"},
    {"HOME", "the default program drive is ~/.local/share/kestrum without XDG_DATA_HOME"},
    {"TMPDIR", "where --demo makes its demo drive"},
    {"TERM", "the terminal that shows the screen, unless --headless"},
};

// The commands are written as typed in a shell, which is why DOS paths stand in single quotes: the
// literal 'C:\\GAMES' prints as 'C:\GAMES', and the quotes keep the shell from taking the
// backslash. In the third command the lone -- marks where the program's own command line begins.
// The options and settings used here have to exist in the tables of host options and settings, and
// nothing checks that they do.
constexpr Entry kExamples[] = {
    {"kestrum --drive C=$HOME/dos 'C:\\GAMES' /R",
     "scan a host folder's GAMES directory and ask about each infected file"},
    {"kestrum --drive A=disk1.img,ro --drive A=disk2.img,ro A:",
     "scan two diskette images in turn, writing nothing to them"},
    {"kestrum --headless --keys n --screen final.txt -- 'C:\\'",
     "scan the current directory without a terminal, answer N to the report question and keep "
     "the final screen"},
    {"kestrum --demo", "scan the built-in demo drive"},
    {"kestrum --demo --headless --keys n --screenshot demo.png --record demo.cast",
     "the demo without a terminal: its final screen as a picture, and the whole run as a "
     "recording that asciinema play demo.cast shows again"},
    {"kestrum --headless --unattended --status findings --findings - --drive A=disk.img,ro A:",
     "a script's scan of a diskette image: records on standard output, status 0 clean, 1 "
     "found, 2 not scanned"},
    {"kestrum --headless --set clock=1995-06-05T12:00:00 --set display=mono /COMP",
     "a virtual clock and a monochrome display"},
    {"kestrum batch --images --findings all.jsonl disks/",
     "scan every disk image below disks/, several at a time, and keep the records"},
};

// Values are matched to Page by position, and several neighbours share a type, so swapping kFiles
// and kEnvironment would compile and put each under the other's heading. The page is const rather
// than constexpr because HostOptions() and ProgramParameters() are ordinary functions. They return
// views of constexpr tables, so it does not matter which source file's globals are set up first.
const Page kKestrumPage = {
    "kestrum",
    "scan DOS disks for the \"Big Morlap\" virus on a built-in emulated PC",
    "kestrum [HOST OPTION]... [--] [TARGET] [/R] [/EX] [-] [/COMP] [/FR]",
    kDescription,
    HostOptions(),
    ProgramParameters(),
    kSections,
    true,
    kExitStatus,
    kFiles,
    kEnvironment,
    kExamples,
    "In a shell, quote a DOS path: an unquoted backslash is the shell's escape character, and "
    "one at the end of a line continues the command.",
    "kestrum-batch(1)"};

}  // namespace

// Callers may rely on the kestrum page being first. The span and the pointers in it stay valid
// until the process ends, since the array and both pages have static storage.
std::span<const Page* const> Pages() {
  // Being local, the array is filled on the first call, which is also when BatchPage() is asked
  // for its page. The count is written out: a third page needs it raised, and a count larger than
  // the list would leave a null pointer for callers to trip over.
  static const std::array<const Page*, 2> pages = {&kKestrumPage, &BatchPage()};
  return pages;
}

}  // namespace kestrum::app::manual
