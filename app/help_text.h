/*
 * Keeps a finished stretch of terminal text in one compile-time string, with line breaks and
 * column alignment typed in by hand. Nothing here is computed or wrapped, so the defaults and
 * ranges it quotes, such as 640 and 1-640 for memory_kb, change only when the text itself is
 * edited. The header includes nothing because the constant needs only built-in types, and `inline`
 * lets several source files include it while sharing one definition.
 */
#pragma once
// The part of --help after the options: program parameters, drives, the
// input script, every machine setting, and the exit statuses.
namespace kestrum::app {

// A raw string: backslashes as in C:\DOS stand for themselves, and quotes need no escape, but a
// closing parenthesis directly followed by a double quote would end the literal early. The line
// break after the opening parenthesis belongs to the text, so it starts with an empty line, and it
// ends with a line break too. In the exit status table the split at 64 matters: RunLauncher swaps
// in the findings status only while the status is below 64, so with --status findings a run that
// fails with 70 still ends with 70, not with 0, 1 or 2.
inline constexpr const char* kHelpFooter = R"(
Host options come first, as --opt VALUE or --opt=VALUE. The first argument
that is not a host option, and everything after a lone --, is the program's
own command line, handed over as DOS would hand it over:

  kestrum [HOST OPTION]... [--] [TARGET] [/R] [/EX] [-] [/COMP] [/FR]

  TARGET   a drive (A:), a directory (C:\DOS) or a file mask (C:\DOS\*.COM);
           default: the current directory
  /R       remove mode: ask about each infected file, rename it to .KRX
  /EX      examine only .COM, .EXE and .SYS files
  -        scan the top directory only
  /COMP    end at once
  /FR      force the restore of the program file when it was changed

Drives:
  Without --drive C=... or --hdd, drive C: is the host's current directory.
  A --hdd image with no FAT partition is refused unless --drive C= is given.
  Host names that are not valid DOS 8.3 names get stable short aliases.
  A drive given as a regular file is a disk image (diskette, FAT partition or
  partitioned hard disk). --drive A=IMG1 --drive A=IMG2 queues diskettes:
  each Yes to "Another Diskette [Yes/No]?" puts in the next one.

Input script (--keys), actions separated by spaces:
  y Y 7 é ...            a printable key (code page 437)
  Enter Esc Space Tab Backspace Home End PgUp PgDn Up Down Left Right Ins Del
  F1..F10 Alt-A..Alt-Z Ctrl-A..Ctrl-Z Ctrl-Break
  0xHHHH                 a raw 16-bit key code
  click:BUTTONS[:COL:ROW]  a mouse click: left, right, middle, left+right,
                         left+middle, right+middle or all (COL, ROW 1-based)
  ~ACTION, ~ACTION@N     taken at the next (N-th) check that does not wait

Machine settings (--machine FILE, --set KEY=VALUE):
  dos_version      6.22   DOS version (major.minor; 10.x, 20.x are OS/2 boxes)
  memory_kb        640    conventional memory reported by the BIOS (1-640)
  video_mode       3      text mode; 7 is the monochrome adapter
  display          vga    mono, cga, mcga, ega, vga, pga
  mouse            yes    a mouse driver is present
  windows          no     Windows answers the multiplex interrupt
  share            no     the file-sharing program is resident
  vsafe            none   none, int13 or int16: where VSAFE answers
  model_byte       FC     BIOS model byte at F000:FFFE (hexadecimal)
  cmos_disk_types  --hdd  CMOS register 12h (hexadecimal)
  memory_image     none   host file loaded into memory from 0000:0000
  clock            host   host, or a virtual clock from YYYY-MM-DDTHH:MM:SS
  free.X           host   bytes free on drive X at start
  handoff          0      clean-boot hand-off stage: 0 off, 1, 2 or 3
  sound            on     off silences the speaker
  site             ftp.corvantine.example   host name on the banner
 Misbehaviour, to see the program's defences at work:
  infect_on_exec   0      every program run grows by this many bytes
  leak.X           0      each file opened on X lowers its free space by this
  resident_pattern no     the resident virus's pattern is in memory
  fail.X           none   every file creation on X fails with 154-158 or 162
  crash_after_writes 0    end as if killed just before the Nth write to a disk
  fail_after_writes  0    the Nth write to a disk fails (fail_write_kind)
  fail_write_kind  io     io (an I/O error) or full (a full disk)
 Booleans: yes/no, on/off, true/false, 1/0.

Exit status:
  0, 1, 2  the program's own exit code; with --status findings instead:
           0 nothing found, 1 something found (or a virus at work),
           2 nothing scanned (refused target, drive not ready, quit early)
  64       wrong host option or machine setting
  65       a disk image that cannot be used
  66       a drive path that does not exist
  70       internal error
  74       the input script ran out while the program waits (headless) and
           no --answer or --unattended answer covers the wait, or a screen
           file, standard output, the findings record or the program file
           on the program drive could not be written
)";

}  // namespace kestrum::app
