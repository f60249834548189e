// Containers scanned where they lie: each kind made by the tool that people
// make it with, holding an infected and a clean program, mounted read-only;
// the finding names every layer down to the file, the same `//` string mounts
// that layer again, and the container is the same file afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/crashing_cab.h"
#include "tests/support/fat_test_support.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/records.h"
#include "tests/support/required_tools.h"
#include "tests/support/scan_test_support.h"
#include "tests/support/spine_support.h"

namespace kestrum::test {
namespace {

using nlohmann::json;

// What a test gets back from Scan: the exit status, the records parsed from standard output and
// the error text, which the tests print when a check fails. The status starts at -1, a value that
// no case expects.
struct ContainerRun {
  int status = -1;
  std::vector<json> records;
  std::string err;
};

// A run in remove mode, All at the menu: whatever the program tries, the
// container must stay as it was.
ContainerRun Scan(const TempDir& dir, const std::vector<std::string>& hostOptions,
                  const std::string& target, bool remove = true) {
  // The order matters. Host options go before `--`, while the DOS target and its /R switch go
  // after it. `--findings -` sends the records to standard output, which is why run.out can be
  // parsed whole. Caller options are put in last before `--`, so a test can add drives and
  // settings but not a second target.
  std::vector<std::string> args = {"--headless", "--unattended", "--findings",
                                   "-",          "--status",     "findings"};
  // Remove mode takes two parts: this host option before the `--` and the /R switch after the
  // target. Both hang on the same flag, so a run with `remove` false gets neither.
  if (remove) args.push_back("--remove-all");
  args.insert(args.end(), hostOptions.begin(), hostOptions.end());
  args.push_back("--");
  args.push_back(target);
  if (remove) args.push_back("/R");
  const BinaryRun run = RunKestrum(dir, args);
  return {run.status, ParseRecords(run.out), run.err};
}

// sha256sum prints 64 hex digits and then the file name. The cut drops the name and tr drops the
// newline, so two files at different paths compare equal when their bytes are equal. The tests
// rely on that to match a finding's hash with the source program.
std::string Sha256(const std::string& path) {
  return ShellOutput("sha256sum " + Quote(path) + " | cut -c1-64 | tr -d '\\n'");
}

// src/: GAMES/X.COM carries the signature, CLEAN.COM does not; DISKS/DISK1.IMG
// is a diskette holding the same two files.
void MakeSources(const TempDir& dir) {
  dir.Write("src/GAMES/X.COM", SignatureFile());
  dir.Write("src/CLEAN.COM", PlainFile(700, 0x90));
  // DISKS lies beside src and not in it, so an archive made from src holds the two programs and no
  // diskette image. The file count and the single finding expected below depend on this.
  dir.Mkdir("DISKS");
  const std::string image = MakeDiskette(dir, "DISKS/DISK1.IMG");
  // The ASSERT macros return from the function they stand in, so this helper has to be void, and a
  // failure here leaves the helper and not the test that called it.
  ASSERT_FALSE(image.empty());
  // GAMES has to exist on the diskette before X.COM can be copied into it, hence mmd before mcopy.
  // The commands are joined with `&&`, so the first one that fails gives the status checked here.
  ASSERT_EQ(
      Shell("cd " + Quote(dir.str()) + " && mmd -i " + Quote(image) + " ::GAMES && mcopy -i " +
            Quote(image) + " src/GAMES/X.COM ::GAMES/X.COM && mcopy -i " + Quote(image) +
            " src/CLEAN.COM ::CLEAN.COM"),
      0);
}

TEST(ContainerRuns, EachKindIsScannedReadOnlyAndNamesItsLayers) {
  KESTRUM_REQUIRE_TOOLS("zip", "7z", "gcab", "jlha", "xorriso", "tar", "gzip", "xz", "bzip2",
                        "mkfs.fat", "mcopy", "mmd", "sha256sum");
  const struct Case {
    const char* what;
    const char* make;   // run in the test folder
    const char* file;   // the container made
    // With letter 'A', file "c.zip" and drive "//DISKS/DISK1.IMG", the option becomes
    // `A=<folder>/c.zip//DISKS/DISK1.IMG`, which mounts the diskette inside the zip and not the
    // zip itself.
    const char* drive;  // what --drive gets, after the letter and '=' ("" is `file`)
    char letter;
    // Members of archives and of the CD image are written with '/', files on a FAT diskette with a
    // backslash, so one finding can hold both: DISKS/DISK1.IMG, then GAMES\X.COM. A compressed tar
    // counts as a single layer, so no separate entry stands for the tar inside the gzip.
    std::vector<std::string> layers;  // after the container's host path
    // Only the outermost format is compared: the diskette in a zip in a 7z expects "7z" here, and
    // its inner steps are covered by `layers`. A compressed tar has one joint name, such as
    // "tar+gzip".
    const char* format;               // the drive's outermost format
  } cases[] = {
      {"a zip of programs",
       "cd src && zip -qr ../c.zip .",
       "c.zip",
       "",
       'C',
       {"GAMES/X.COM"},
       "zip"},
      {"a 7z of programs",
       "cd src && 7z a -bd ../c.7z . >/dev/null",
       "c.7z",
       "",
       'C',
       {"GAMES/X.COM"},
       "7z"},
      {"a cab of programs",
       "cd src && gcab -c ../c.cab GAMES/X.COM CLEAN.COM",
       "c.cab",
       "",
       'C',
       {"GAMES/X.COM"},
       "cab"},
      {"an lha archive of programs",
       "cd src && jlha a ../c.lzh GAMES/X.COM CLEAN.COM >/dev/null",
       "c.lzh",
       "",
       'C',
       {"GAMES/X.COM"},
       "lha"},
      {"a tar of programs", "tar -C src -cf c.tar .", "c.tar", "", 'C', {"GAMES/X.COM"}, "tar"},
      {"a gzip-compressed tar",
       "tar -C src -czf c.tgz .",
       "c.tgz",
       "",
       'C',
       {"GAMES/X.COM"},
       "tar+gzip"},
      {"an xz-compressed tar",
       "tar -C src -cJf c.txz .",
       "c.txz",
       "",
       'C',
       {"GAMES/X.COM"},
       "tar+xz"},
      {"a bzip2-compressed tar",
       "tar -C src -cjf c.tbz .",
       "c.tbz",
       "",
       'C',
       {"GAMES/X.COM"},
       "tar+bzip2"},
      {"an ISO 9660 CD image",
       "xorriso -as mkisofs -quiet -o c.iso src 2>/dev/null",
       "c.iso",
       "",
       'D',
       {"GAMES/X.COM"},
       "iso9660"},
      {"a diskette image in a zip",
       "zip -q c.zip DISKS/DISK1.IMG",
       "c.zip",
       "//DISKS/DISK1.IMG",
       'A',
       {"DISKS/DISK1.IMG", "GAMES\\X.COM"},
       "zip"},
      {"a gzip-compressed diskette image",
       "gzip -c DISKS/DISK1.IMG > d.img.gz",
       "d.img.gz",
       "",
       'A',
       {"GAMES\\X.COM"},
       "gzip"},
      {"an xz-compressed diskette image",
       "xz -c DISKS/DISK1.IMG > d.img.xz",
       "d.img.xz",
       "",
       'A',
       {"GAMES\\X.COM"},
       "xz"},
      {"a bzip2-compressed diskette image",
       "bzip2 -c DISKS/DISK1.IMG > d.img.bz2",
       "d.img.bz2",
       "",
       'A',
       {"GAMES\\X.COM"},
       "bzip2"},
      {"a diskette image in a zip in a 7z",
       "zip -q inner.zip DISKS/DISK1.IMG && 7z a -bd c.7z inner.zip >/dev/null",
       "c.7z",
       "//inner.zip//DISKS/DISK1.IMG",
       'A',
       {"inner.zip", "DISKS/DISK1.IMG", "GAMES\\X.COM"},
       "7z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case: several cases use the same container name, and zip and 7z add
    // to an archive that already exists, so leftovers would change what is scanned.
    TempDir dir;
    MakeSources(dir);
    ASSERT_EQ(Shell("cd " + Quote(dir.str()) + " && " + c.make), 0);
    const std::string container = (dir.path() / c.file).string();
    // Taken after the container is made and before the first scan, so that the comparison after
    // the remove run shows what the program did and not what the packing tool did.
    const std::string before = Sha256(container);
    const std::string letter(1, c.letter);
    const ContainerRun run =
        Scan(dir, {"--drive", letter + "=" + container + c.drive}, letter + ":\\");
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<json> findings = RecordsOfType(run.records, "finding");
    // Exactly one finding: CLEAN.COM must not be reported, and X.COM must not be reported a second
    // time for the container around it. The ASSERT also guards the findings[0] lookups below.
    ASSERT_EQ(findings.size(), 1u) << run.err;
    std::vector<std::string> layers = {container};
    layers.insert(layers.end(), c.layers.begin(), c.layers.end());
    // The host path and the case's layers joined by `//`, with none in front: `/t/c.zip`,
    // `DISKS/DISK1.IMG` and `GAMES\X.COM` give `/t/c.zip//DISKS/DISK1.IMG//GAMES\X.COM`. The same
    // string is given to --drive further down.
    std::string joined;
    for (const std::string& l : layers) joined += (joined.empty() ? "" : "//") + l;
    EXPECT_EQ(findings[0]["layers"], json(layers));
    EXPECT_EQ(findings[0]["layer_path"], joined);
    EXPECT_EQ(findings[0]["outcome"], "not removed: inside a read-only container");
    // The hash is that of the infected program and not of its container, so it also shows that the
    // bytes came out of every layer unchanged.
    EXPECT_EQ(findings[0]["sha256"], Sha256((dir.path() / "src/GAMES/X.COM").string()));
    const std::vector<json> runs = RecordsOfType(run.records, "run");
    ASSERT_EQ(runs.size(), 1u);
    // X.COM and CLEAN.COM. Neither the container nor an image or archive nested in it adds to the
    // count.
    EXPECT_EQ(runs[0]["files_processed"], 2) << runs[0].dump();
    for (const json& d : runs[0]["drives"]) {
      if (d["drive"] != letter) continue;
      EXPECT_EQ(d["read_only"], true);
      EXPECT_EQ(d["formats"][0], c.format);
    }
    EXPECT_EQ(Sha256(container), before);

    // The finding's own string mounts the layer that holds the file again.
    const ContainerRun again = Scan(dir, {"--drive", letter + "=" + joined}, letter + ":\\", false);
    // This run leaves remove mode off, as it only has to find the file again.
    const std::vector<json> refound = RecordsOfType(again.records, "finding");
    ASSERT_EQ(refound.size(), 1u) << again.err;
    // The path must come out the same as the one put in, so a string copied from a record can be
    // used again and again without growing or losing a layer.
    EXPECT_EQ(refound[0]["layer_path"], joined);
  }
}

// A CD image is a remote drive, as DOS with its CD-ROM extension shows one:
// only programs are examined there, and the report goes to the program's home
// directory; the same files in a zip (a local drive) are all examined.
TEST(ContainerRuns, ACdImageFollowsTheRulesOfARemoteDrive) {
  KESTRUM_REQUIRE_TOOLS("zip", "xorriso", "mkfs.fat", "mcopy", "mmd");
  TempDir dir;
  MakeSources(dir);
  // A carrier of the signature whose name is not that of a program. It is written after
  // MakeSources and before the packing, so both containers hold it, and the two drives differ only
  // in whether it is examined.
  dir.Write("src/NOTES.DAT", SignatureFile());
  ASSERT_EQ(Shell("cd " + Quote(dir.str()) +
                  " && xorriso -as mkisofs -quiet -o c.iso src 2>/dev/null"
                  " && (cd src && zip -qr ../c.zip .)"),
            0);
  const struct {
    const char* file;
    char letter;
    // Must be listed in ascending order, since the names found are sorted before they are
    // compared.
    std::vector<std::string> found;  // the findings' last layers
    bool remote;
  } cases[] = {
      {"c.iso", 'D', {"GAMES/X.COM"}, true},
      {"c.zip", 'C', {"GAMES/X.COM", "NOTES.DAT"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // A separate home folder for each case, outside the folder that holds the containers. A report
    // found in it can only come from this case's run, so the CD image's report cannot be mistaken
    // for one from the zip.
    TempDir home;
    const std::string letter(1, c.letter);
    const ContainerRun run = Scan(dir,
                                  {"--drive", letter + "=" + (dir.path() / c.file).string(),
                                   "--program-drive", "E=" + home.str()},
                                  letter + ":\\", false);
    EXPECT_EQ(run.status, 1) << run.err;
    std::vector<std::string> found;
    for (const json& f : RecordsOfType(run.records, "finding")) found.push_back(f["layers"].back());
    // Sorting keeps the check free of the order in which the drive's folders are walked.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.found) << run.err;
    const std::vector<json> runs = RecordsOfType(run.records, "run");
    ASSERT_EQ(runs.size(), 1u);
    // The kind is checked only for the drive with the case's letter. Without this flag, a record
    // that left the drive out would skip the check and pass.
    bool seen = false;
    for (const json& d : runs[0]["drives"]) {
      if (d["drive"] != letter) continue;
      seen = true;
      // Compares two truth values, so it checks both ways: the CD image must be of kind "cdrom"
      // and the zip must not be.
      EXPECT_EQ(d["kind"] == "cdrom", c.remote) << d.dump();
    }
    EXPECT_TRUE(seen) << runs[0].dump();
    // A write-protected local drive takes no report; a remote one sends it home.
    EXPECT_EQ(home.Exists("HALDOR.RPT"), c.remote);
  }
}

// A raw disk of one FAT16 partition holding DOS\X.COM (infected) and
// CLEAN.COM, from which the virtual machines' formats are made.
void MakeRawDisk(const TempDir& dir) {
  // Needs MakeSources first, for the files under src. The partition starts at sector 2048, and
  // 2048 * 512 bytes is 1 MiB, hence `@@1M` for mtools; the start, the mkfs.fat offset and each
  // `@@1M` must change together. mkfs.fat counts in KiB, so 18000 is 36000 sectors, which fits in
  // the 38912 that the 20 MiB disk has left after sector 2048.
  ASSERT_EQ(
      Shell("cd " + Quote(dir.str()) +
            " && truncate -s 20M disk.raw && echo 'start=2048, type=06' | sfdisk -q disk.raw"
            " && mkfs.fat -F 16 --offset=2048 disk.raw 18000 >/dev/null 2>&1"
            " && mmd -i disk.raw@@1M ::DOS && mcopy -i disk.raw@@1M src/GAMES/X.COM ::DOS/X.COM"
            " && mcopy -i disk.raw@@1M src/CLEAN.COM ::CLEAN.COM"),
      0);
}

TEST(ContainerRuns, VirtualDisksAreReadOnlyHardDisks) {
  KESTRUM_REQUIRE_TOOLS("qemu-img", "ewfacquire", "sfdisk", "truncate", "mkfs.fat", "mcopy", "mmd",
                        "7z", "sha256sum");
  const struct Case {
    const char* what;
    const char* make;
    const char* file;
    const char* option;  // "--drive" (as C:) or "--hdd" (disk 0)
    const char* inside;  // after the file: a `//` string into it
    // "p1" is the partition the program chose by itself: the options name the disk alone, yet the
    // finding has to name the partition, between the disk and the DOS path.
    std::vector<std::string> layers;
    const char* format;
  } cases[] = {
      {"a dynamic VHD",
       "qemu-img convert -f raw -O vpc -o subformat=dynamic disk.raw pc.vhd",
       "pc.vhd",
       "--drive",
       "",
       {"p1", "DOS\\X.COM"},
       "vhd"},
      {"a VHDX",
       "qemu-img convert -f raw -O vhdx disk.raw pc.vhdx",
       "pc.vhdx",
       "--hdd",
       "",
       {"p1", "DOS\\X.COM"},
       "vhdx"},
      {"a sparse VMDK",
       "qemu-img convert -f raw -O vmdk disk.raw pc.vmdk",
       "pc.vmdk",
       "--drive",
       "",
       {"p1", "DOS\\X.COM"},
       "vmdk"},
      {"a stream-optimized VMDK",
       "qemu-img convert -f raw -O vmdk -o subformat=streamOptimized disk.raw pc.vmdk",
       "pc.vmdk",
       "--drive",
       "",
       {"p1", "DOS\\X.COM"},
       "vmdk"},
      {"a split VMDK",
       "qemu-img convert -f raw -O vmdk -o subformat=twoGbMaxExtentSparse disk.raw pc.vmdk",
       "pc.vmdk",
       "--drive",
       "",
       {"p1", "DOS\\X.COM"},
       "vmdk"},
      {"a qcow2",
       "qemu-img convert -f raw -O qcow2 disk.raw pc.qcow2",
       "pc.qcow2",
       "--hdd",
       "",
       {"p1", "DOS\\X.COM"},
       "qcow2"},
      {"a qcow2 overlay on a backing file beside it",
       "qemu-img convert -f raw -O qcow2 disk.raw base.qcow2 && "
       "qemu-img create -q -f qcow2 -b base.qcow2 -F qcow2 pc.qcow2",
       "pc.qcow2",
       "--drive",
       "",
       {"p1", "DOS\\X.COM"},
       "qcow2"},
      {"a VDI",
       "qemu-img convert -f raw -O vdi disk.raw pc.vdi",
       "pc.vdi",
       "--drive",
       "",
       {"p1", "DOS\\X.COM"},
       "vdi"},
      {"an E01 evidence file",
       "ewfacquire -u -q -t ev disk.raw >/dev/null 2>&1",
       "ev.E01",
       "--drive",
       "",
       {"p1", "DOS\\X.COM"},
       "e01"},
      {"a VHDX in a 7z",
       "qemu-img convert -f raw -O vhdx disk.raw pc.vhdx && 7z a -bd pc.7z pc.vhdx >/dev/null",
       "pc.7z",
       "--drive",
       "//pc.vhdx",
       {"pc.vhdx", "p1", "DOS\\X.COM"},
       "7z"},
      {"a VHDX in a 7z as hard disk 0",
       "qemu-img convert -f raw -O vhdx disk.raw pc.vhdx && 7z a -bd pc.7z pc.vhdx >/dev/null",
       "pc.7z",
       "--drive",
       "//pc.vhdx",
       {"pc.vhdx", "p1", "DOS\\X.COM"},
       "7z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // MakeSources has to run before MakeRawDisk, which copies the programs from src, and both
    // before the case's own command, which converts disk.raw.
    MakeSources(dir);
    MakeRawDisk(dir);
    ASSERT_EQ(Shell("cd " + Quote(dir.str()) + " && " + c.make), 0);
    const std::string file = (dir.path() / c.file).string();
    const std::string before = Sha256(file);
    // --hdd takes a disk number and --drive a letter, but the partition is scanned as C: either
    // way, so the target below stays the same. The std::string is needed because comparing two
    // `const char*` with == would compare addresses.
    const std::string value = std::string(c.option) == "--hdd" ? "0=" : "C=";
    const ContainerRun run = Scan(dir, {c.option, value + file + c.inside}, "C:\\");
    EXPECT_EQ(run.status, 1) << run.err;
    const std::vector<json> findings = RecordsOfType(run.records, "finding");
    ASSERT_EQ(findings.size(), 1u) << run.err;
    std::vector<std::string> layers = {file};
    layers.insert(layers.end(), c.layers.begin(), c.layers.end());
    std::string joined;
    for (const std::string& l : layers) joined += (joined.empty() ? "" : "//") + l;
    EXPECT_EQ(findings[0]["layers"], json(layers));
    EXPECT_EQ(findings[0]["layer_path"], joined);
    EXPECT_EQ(findings[0]["outcome"], "not removed: inside a read-only container");
    const std::vector<json> runs = RecordsOfType(run.records, "run");
    ASSERT_EQ(runs.size(), 1u);
    for (const json& d : runs[0]["drives"]) {
      if (d["drive"] != "C") continue;
      EXPECT_EQ(d["read_only"], true);
      EXPECT_EQ(d["formats"][0], c.format);
    }
    EXPECT_EQ(Sha256(file), before);
    // The finding's string goes to --drive even where the first run used --hdd. It names p1
    // itself, so it leads to the same partition without a hard disk number.
    const ContainerRun again = Scan(dir, {"--drive", "C=" + joined}, "C:\\", false);
    const std::vector<json> refound = RecordsOfType(again.records, "finding");
    ASSERT_EQ(refound.size(), 1u) << again.err;
    EXPECT_EQ(refound[0]["layer_path"], joined);
  }
}

// ImageDisk, TeleDisk and CopyQM files made by dsktrans from a diskette; a
// damaged or hostile one ends in a clear refusal, and what libdsk prints
// never reaches the findings record on standard output (every line of it
// must parse).
TEST(ContainerRuns, DisketteArchivesAreDiskettes) {
  KESTRUM_REQUIRE_TOOLS("dsktrans", "mkfs.fat", "mcopy", "mmd", "head", "sha256sum");
  // Every type is written to the same name, d.img, so the extension says nothing about the format,
  // and the format checked below has to come from the file's contents.
  const char* kMake = "dsktrans -otype %s DISKS/DISK1.IMG d.img >/dev/null 2>&1";
  const struct Case {
    const char* what;
    const char* type;    // dsktrans's output type
    const char* damage;  // a shell command run on d.img after it is made; "" for none
    int status;
    // Text looked for in the error output. An empty string is found at position 0 of any text, so
    // the cases that succeed pass that check without a branch of their own.
    const char* refusal;
    const char* format;
  } cases[] = {
      {"an ImageDisk file", "imd", "", 1, "", "imd"},
      {"a TeleDisk file", "tele", "", 1, "", "teledisk"},
      {"a CopyQM file", "copyqm", "", 1, "", "copyqm"},
      {"an ImageDisk file cut short", "imd", "head -c 6000 d.img > cut && mv cut d.img", 65,
       "cut short", ""},
      {"a TeleDisk header that fails its check sum", "tele",
       "printf 'X' | dd of=d.img bs=1 seek=5 conv=notrunc 2>/dev/null", 65, "check sum", ""},
      // The boot sector inside claims 32 KB sectors, on which libdsk's own
      // geometry is no diskette's.
      {"an ImageDisk file whose boot sector claims huge sectors", "imd",
       "off=$(grep -obUaP 'mkfs\\.fat' d.img | head -1 | cut -d: -f1) && "
       "printf '\\000\\200' | dd of=d.img bs=1 seek=$((off + 8)) conv=notrunc 2>/dev/null",
       65, "its geometry is no DOS diskette's", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeSources(dir);
    char make[160];
    std::snprintf(make, sizeof make, kMake, c.type);
    ASSERT_EQ(Shell("cd " + Quote(dir.str()) + " && " + make), 0);
    // Damage is done after dsktrans has finished, on an otherwise good file. In the case with huge
    // sectors, grep finds the "mkfs.fat" name at byte 3 of the boot sector; 8 bytes on, at byte
    // 11, lies the sector size, and the bytes 00 80 written there read as 0x8000, or 32768, low
    // byte first.
    if (*c.damage) {
      ASSERT_EQ(Shell("cd " + Quote(dir.str()) + " && " + c.damage), 0);
    }
    const std::string file = (dir.path() / "d.img").string();
    const std::string before = Sha256(file);
    const ContainerRun run = Scan(dir, {"--drive", "A=" + file}, "A:\\");
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
    const std::vector<json> findings = RecordsOfType(run.records, "finding");
    // The expected status decides which half applies: 1 must bring the one finding with its full
    // path, and a refusal must bring none, although the diskette did hold the infected program
    // before it was damaged.
    if (c.status == 1) {
      ASSERT_EQ(findings.size(), 1u) << run.err;
      EXPECT_EQ(findings[0]["layer_path"], file + "//GAMES\\X.COM");
      EXPECT_EQ(findings[0]["outcome"], "not removed: inside a read-only container");
      for (const json& r : RecordsOfType(run.records, "run")) {
        for (const json& d : r["drives"]) {
          if (d["drive"] == "A") {
            EXPECT_EQ(d["formats"][0], c.format);
          }
        }
      }
    } else {
      EXPECT_TRUE(findings.empty());
    }
    // Checked for refused files too: a file the program cannot read must be left as it was, just
    // like one it scanned.
    EXPECT_EQ(Sha256(file), before);
  }
}

// The hostile cases: each ends in a clear refusal or a record of what was not
// scanned, never outside the drive, and the container stays as it was.
TEST(ContainerRuns, HostileContainersEndInAClearRecord) {
  KESTRUM_REQUIRE_TOOLS("zip", "tar", "head", "mkfs.fat", "mcopy", "mmd", "sha256sum", "qemu-img",
                        "sfdisk", "truncate");
  const struct Case {
    const char* what;
    const char* make;
    // The first two characters are the letter and '='; the rest is split and rebuilt below, so
    // both must be there. In the nesting case c.zip holds z4.zip, which holds z3.zip and so on
    // down to z1.zip: five archives around the diskette image, one more than the 4 the refusal
    // names.
    const char* drive;  // after "C=" or "A=", relative to the test folder
    // Each entry becomes one `--set`. With a limit of 1M, the 3000000 bytes of ZERO.BIN are too
    // many for one member. For the total limit, A.BIN's 900000 bytes still fit, but B.BIN would
    // bring the sum to 1800000, so B.BIN is the member recorded; X.COM comes first in that archive
    // and is still found.
    std::vector<std::string> settings;
    // In these cases 65 means the container was refused, 1 that something was found, and 2 that
    // nothing was found but something was left unscanned. A finding outranks an unscanned member:
    // the encrypted LOCK.COM beside an infected X.COM still gives 1.
    int status;                 // the run's status
    const char* refusal;        // in the error line; "" when the run goes on
    const char* notScanned;     // a not_scanned record's member; "" for the container
    const char* notScannedWhy;  // in its reason; "" for no record
    // For the tar with parent paths this is src/GAMES/X.COM although the member was stored as
    // ../src/GAMES/X.COM: the leading `..` is dropped, so the path cannot climb out of the drive.
    const char* foundAt;        // the finding's layer_path after the container; "" for none
  } cases[] = {
      {"a member over the member limit is not read, the others are",
       "head -c 3000000 /dev/zero > src/ZERO.BIN && cd src && zip -qr ../c.zip .",
       "C=c.zip",
       {"unpack_member_limit=1M"},
       1,
       "",
       "ZERO.BIN",
       "unpack_member_limit",
       "GAMES/X.COM"},
      {"an archive over the total limit stops reading there",
       "cd src && head -c 900000 /dev/zero > A.BIN && head -c 900000 /dev/zero > B.BIN && "
       "zip -q ../c.zip GAMES/X.COM A.BIN B.BIN CLEAN.COM",
       "C=c.zip",
       {"unpack_total_limit=1M"},
       1,
       "",
       "B.BIN",
       "unpack_total_limit",
       "GAMES/X.COM"},
      {"a disk image over the limit is refused when named",
       "zip -q c.zip DISKS/DISK1.IMG",
       "A=c.zip//DISKS/DISK1.IMG",
       {"unpack_member_limit=1M"},
       65,
       "unpack_member_limit",
       "",
       "",
       ""},
      {"an encrypted member is told, the others are scanned",
       "cd src && zip -q ../c.zip CLEAN.COM GAMES/X.COM && cd ../lock && "
       "zip -q -P secret ../c.zip LOCK.COM",
       "C=c.zip",
       {},
       1,
       "",
       "LOCK.COM",
       "encrypted",
       "GAMES/X.COM"},
      {"a zip cut short (no central directory) is refused",
       "cd src && head -c 20000 /dev/urandom > RND.BIN && zip -qr ../full.zip . && "
       "head -c 10000 ../full.zip > ../c.zip",
       "C=c.zip",
       {},
       65,
       "the zip cannot be read: damaged or cut short",
       "",
       "",
       ""},
      {"a tar cut short keeps the members before the cut",
       "tar -C src -cf full.tar GAMES/X.COM CLEAN.COM && head -c 5000 full.tar > c.tar",
       "C=c.tar",
       {},
       1,
       "",
       "",
       "damaged or cut short",
       "GAMES/X.COM"},
      {"a member that is not there is refused",
       "cd src && zip -qr ../c.zip .",
       "C=c.zip//NOPE.IMG",
       {},
       65,
       "holds no member NOPE.IMG",
       "",
       "",
       ""},
      {"parent and absolute member paths stay inside the drive",
       "mkdir -p sub && cd sub && tar -cPf ../c.tar ../src/GAMES/X.COM \"$PWD/../src/CLEAN.COM\"",
       "C=c.tar",
       {},
       1,
       "",
       "",
       "",
       "src/GAMES/X.COM"},
      {"a qcow2 overlay whose backing file lies in another folder is refused",
       "mkdir -p sub && qemu-img convert -f raw -O qcow2 disk.raw sub/base.qcow2 && "
       "qemu-img create -q -f qcow2 -b sub/base.qcow2 -F qcow2 pc.qcow2",
       "C=pc.qcow2",
       {},
       65,
       "backing file sub/base.qcow2 is missing",
       "",
       "",
       ""},
      {"a split VMDK with an extent missing is refused",
       "qemu-img convert -f raw -O vmdk -o subformat=twoGbMaxExtentSparse disk.raw pc.vmdk && "
       "rm pc-s001.vmdk",
       "C=pc.vmdk",
       {},
       65,
       "its extent pc-s001.vmdk is missing",
       "",
       "",
       ""},
      {"a file that only starts like a VDI is refused",
       "printf '<<< Oracle VM VirtualBox Disk Image >>>\\n' > pc.vdi && truncate -s 64 pc.vdi && "
       "printf '\\177\\020\\332\\276' >> pc.vdi && head -c 4000 /dev/urandom >> pc.vdi",
       "C=pc.vdi",
       {},
       65,
       "qemu-img could not read it as VDI",
       "",
       "",
       ""},
      {"a cab the archive library crashes on is not scanned, and the run goes on",
       "cp crash.cab c.cab",
       "C=c.cab",
       {},
       2,
       "",
       "",
       "the archive reader crashed on it (signal 11)",
       ""},
      {"a disk image in an archive mounted as a drive is told, not called clean",
       "cd src && zip -q ../c.zip CLEAN.COM && cd .. && zip -q c.zip DISKS/DISK1.IMG",
       "C=c.zip",
       {},
       2,
       "",
       "DISKS/DISK1.IMG",
       "a disk image inside, read on this drive as a plain file",
       ""},
      {"containers nested too deep are refused",
       "zip -q z1.zip DISKS/DISK1.IMG && zip -q z2.zip z1.zip && zip -q z3.zip z2.zip && "
       "zip -q z4.zip z3.zip && zip -q c.zip z4.zip",
       "A=c.zip//z4.zip//z3.zip//z2.zip//z1.zip//DISKS/DISK1.IMG",
       {},
       65,
       "nested more than 4 deep",
       "",
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeSources(dir);
    // Kept outside src so that the cases that pack the whole of src do not pick it up. It carries
    // the signature as well, so the single finding expected in the encrypted case shows that this
    // member was recorded as unscanned and not read.
    dir.Write("lock/LOCK.COM", SignatureFile());
    MakeRawDisk(dir);
    dir.Write("crash.cab", CrashingCab());
    ASSERT_EQ(Shell("cd " + Quote(dir.str()) + " && " + c.make), 0);
    // Cuts the container's name out of the drive string: in "A=c.zip//DISKS/DISK1.IMG" the `//` is
    // at 7, so 5 characters from position 2 give "c.zip". Without a `//`, find gives npos, the
    // length stays huge after the subtraction, and substr takes the rest of the string.
    const std::string file = std::string(c.drive).substr(2, std::string(c.drive).find("//") - 2);
    const std::string before = Sha256((dir.path() / file).string());
    // Puts the test folder between the two halves: "C=c.zip//NOPE.IMG" becomes
    // `C=<folder>/c.zip//NOPE.IMG`.
    std::vector<std::string> options = {
        "--drive", std::string(c.drive, 2) + dir.str() + "/" + std::string(c.drive + 2)};
    for (const std::string& s : c.settings) {
      options.push_back("--set");
      options.push_back(s);
    }
    const std::string letter(1, c.drive[0]);
    const ContainerRun run = Scan(dir, options, letter + ":\\");
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
    const std::vector<json> runs = RecordsOfType(run.records, "run");
    // A refused container must still leave its one run record, so a reader of the records can tell
    // a refusal from a run that never happened.
    ASSERT_EQ(runs.size(), 1u) << run.err;
    // Starts true when the case expects no record, so the loop need not match anything; otherwise
    // a matching entry has to set it.
    bool told = *c.notScannedWhy == '\0';
    const std::string container = (dir.path() / file).string();
    // Path and reason must match in the same entry. Entries that do not match are passed over,
    // since a run may record more than the one looked for. An empty notScanned means the container
    // itself, whose path has no `//` after it.
    for (const json& e : runs[0]["not_scanned"]) {
      if (e.value("layer_path", "") ==
              container + (*c.notScanned ? std::string("//") + c.notScanned : "") &&
          e["reason"].get<std::string>().find(c.notScannedWhy) != std::string::npos) {
        told = true;
        EXPECT_EQ(e["image"], container);
        EXPECT_EQ(e["what"], *c.notScanned ? "member" : "container");
      }
    }
    EXPECT_TRUE(told) << runs[0]["not_scanned"].dump();
    const std::vector<json> findings = RecordsOfType(run.records, "finding");
    // An empty foundAt demands that nothing is reported, even where the container does hold the
    // infected program, as with the diskette image that is read as a plain file.
    if (*c.foundAt) {
      ASSERT_EQ(findings.size(), 1u);
      EXPECT_EQ(findings[0]["layer_path"], (dir.path() / file).string() + "//" + c.foundAt);
    } else {
      EXPECT_TRUE(findings.empty());
    }
    EXPECT_EQ(Sha256((dir.path() / file).string()), before);
  }
}

// A partitioned disk inside a container mounts its first FAT partition; the
// others are not scanned and say so, each with the `//pN` string that
// mounts it, so that nothing on the disk is silently called clean.
TEST(ContainerRuns, APartitionedDiskInsideNamesThePartitionsItLeavesOut) {
  KESTRUM_REQUIRE_TOOLS("sfdisk", "truncate", "mkfs.fat", "mcopy", "gzip");
  TempDir dir;
  dir.Write("X.COM", SignatureFile());
  // The first partition covers sectors 2048 to 10239 and the second starts at 10240; 10240 * 512
  // is 5242880, the offset given to mcopy. Each has 8192 sectors, the 4096 KiB given to mkfs.fat.
  // X.COM goes on the second alone, so a scan of the first finds nothing. gzip then replaces
  // hd.img with hd.img.gz.
  ASSERT_EQ(Shell("cd " + Quote(dir.str()) +
                  " && truncate -s 12M hd.img && printf 'start=2048, size=8192, type=6\\n"
                  "start=10240, size=8192, type=6\\n' | sfdisk -q hd.img >/dev/null"
                  " && mkfs.fat --offset=2048 hd.img 4096 >/dev/null 2>&1"
                  " && mkfs.fat --offset=10240 hd.img 4096 >/dev/null 2>&1"
                  " && mcopy -i hd.img@@5242880 X.COM ::X.COM && gzip hd.img"),
            0);
  const std::string gz = (dir.path() / "hd.img.gz").string();
  const ContainerRun first = Scan(dir, {"--drive", "C=" + gz}, "C:\\", false);
  // Status 2, not a clean result: the first partition has nothing to report, but the second was
  // left out.
  EXPECT_EQ(first.status, 2) << first.err;
  // back() and front() on an empty vector are undefined, so the test has to stop here if there are
  // no records.
  ASSERT_FALSE(first.records.empty()) << first.err;
  // The run record is the last one written, after any findings; at() throws if the member is
  // missing, which fails the test.
  const json& notScanned = first.records.back().at("not_scanned");
  ASSERT_EQ(notScanned.size(), 1u) << notScanned;
  // Slots count from 1, so the number here and the N in `//pN` are the same.
  EXPECT_EQ(notScanned[0].at("slot"), 2);
  EXPECT_EQ(notScanned[0].at("layer_path"), gz + "//p2");
  EXPECT_NE(first.err.find("partition 2 of the disk is not scanned"), std::string::npos)
      << first.err;
  // The string it names mounts that partition.
  const ContainerRun second = Scan(dir, {"--drive", "C=" + gz + "//p2"}, "C:\\", false);
  EXPECT_EQ(second.status, 1) << second.err;
  ASSERT_FALSE(second.records.empty()) << second.err;
  // Findings come before the run record, so the first record is the finding. The file lies in the
  // partition's root, hence no folder in front of X.COM.
  EXPECT_EQ(second.records.front().at("layer_path"), gz + "//p2//X.COM");
}

}  // namespace
}  // namespace kestrum::test
