#pragma once
// Test support for FAT images: images made and filled by the independent
// tools (mkfs.fat, mtools, fsck.fat), mounted through our driver.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "machine/disk/image_device.h"
#include "machine/dos/drive.h"

namespace kestrum::test {

// Runs a shell command with mtools' geometry check off; returns its exit status.
int Shell(const std::string& command);
// Runs a command and returns its standard output.
std::string ShellOutput(const std::string& command);
std::string Quote(const std::string& s);

// A fresh image of `kilobytes` made by mkfs.fat (fatBits 12, 16 or 32).
void MakeFatImage(const std::string& path, uint32_t kilobytes, int fatBits,
                  const std::string& label = "KESTRUMTEST");
// The bytes of a freshly formatted FAT volume of `sectors` 512-byte sectors
// (FAT12 or FAT16 by its cluster count, one sector a cluster where that fits),
// made without the tools: for tests that need an image and not its contents.
std::string FormattedFatVolume(uint32_t sectors, uint8_t media = 0xF0);
// fsck.fat -n on the image; true when clean (the tool's output in `report`).
bool FsckClean(const std::string& path, std::string* report = nullptr);

std::unique_ptr<machine::Drive> MountFatImage(const std::string& path, bool readOnly = false);

// The names of `folder`'s listing, each followed by a space, with ":SIZE"
// after each name when `sizes`; "<no listing>" when it cannot be listed.
std::string ListingText(machine::Drive& drive, const std::string& folder, bool sizes = false);
// Makes `count` folders S0, S1, ... under the host folder `tree`, each with
// an A.COM of the bytes `bytesOf(i)`, and copies them into the image's root.
// The copy's exit status (0 when it worked).
int CopyFoldersToImage(const std::string& tree, const std::string& image, int count,
                       const std::function<std::string(int)>& bytesOf);

// Whole-file helpers through the Drive interface.
machine::DosResult ReadWhole(machine::Drive& drive, const std::string& path, std::string& out);
machine::DosResult WriteWhole(machine::Drive& drive, const std::string& path,
                              const std::string& bytes);
std::string Pattern(size_t bytes, uint32_t seed);

// Raw access to an image made by the tools, to set up what they cannot make.
// The offset of the 32-byte entry `name11` (11 bytes, blank-padded) in the
// root directory, or in the first cluster of the root's folder `folder11`;
// throws when there is none.
uint64_t EntryOffset(const std::string& image, const std::string& name11,
                     const std::string& folder11 = {});
std::string PeekBytes(const std::string& image, uint64_t offset, size_t count);
// The little-endian 16-bit field at `at` of `bytes` (a boot sector, say).
uint32_t Le16(const std::string& bytes, size_t at);
void PokeBytes(const std::string& image, uint64_t offset, const std::string& bytes);

}  // namespace kestrum::test
