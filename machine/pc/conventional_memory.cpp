/*
 * Sets up the contents of conventional memory from the settings. An optional image file is laid
 * over memory from address 0, then an optional five-byte pattern is poked at its fixed place, last
 * so that the image cannot overwrite it. An image that is unreadable or too large raises a
 * HostError before any byte of memory changes.
 */
#include "machine/pc/conventional_memory.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/pc/machine.h"

#if !defined(KESTRUM_MEMORY_PATTERN) || !defined(KESTRUM_PATTERN_MASK)
#error "the build defines KESTRUM_MEMORY_PATTERN and KESTRUM_PATTERN_MASK (cmake/ProgramFile.cmake)"
#endif

namespace machine {

std::array<uint8_t, 5> ResidentPatternBytes() {
  // The build stores the pattern as the program keeps it: byte 0 masked.
  static constexpr uint8_t kStored[8] = {KESTRUM_MEMORY_PATTERN};
  // XOR with the same mask undoes the masking; under a mask of 0x0F, a stored 0x35 would come back
  // as 0x3A.
  return {static_cast<uint8_t>(kStored[0] ^ KESTRUM_PATTERN_MASK), kStored[1], kStored[2],
          kStored[3], kStored[4]};
}

void PrepareConventionalMemory(Machine& machine) {
  Memory& memory = machine.memory();
  const Settings& settings = machine.settings();
  if (!settings.memoryImage.empty()) {
    std::error_code ec;
    std::ifstream in(settings.memoryImage, std::ios::binary);
    if (!std::filesystem::is_regular_file(settings.memoryImage, ec) || !in) {
      throw HostError(host_status::kNoInput, "memory_image: cannot read " + settings.memoryImage);
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (in.bad()) {
      throw HostError(host_status::kNoInput, "memory_image: cannot read " + settings.memoryImage);
    }
    const size_t conventional = size_t{settings.memoryKb} * 1024;
    // An image may fill memory exactly, 655360 bytes at 640 KB. A shorter one leaves the memory
    // above its end as it was.
    if (bytes.size() > conventional) {
      throw HostError(host_status::kDataError,
                      "memory_image: " + settings.memoryImage + " holds " +
                          std::to_string(bytes.size()) + " bytes, more than the " +
                          std::to_string(settings.memoryKb) + " KB of conventional memory");
    }
    // The machine's own BIOS data area stays: the keyboard buffer and the
    // memory size there are live state, not part of the picture of memory.
    uint8_t bda[256];
    // Saved first because the image is copied from address 0 and may run across 0x400 to 0x4FF.
    std::memcpy(bda, memory.Data() + 0x400, sizeof bda);
    std::memcpy(memory.Data(), bytes.data(), bytes.size());
    std::memcpy(memory.Data() + 0x400, bda, sizeof bda);
  }
  if (settings.residentPattern) {
    const std::array<uint8_t, 5> pattern = ResidentPatternBytes();
    for (size_t i = 0; i < pattern.size(); ++i) {
      memory.Poke(kResidentPatternSegment, static_cast<uint16_t>(kResidentPatternOffset + i),
                  pattern[i]);
    }
  }
}

}  // namespace machine
