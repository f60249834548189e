// libFuzzer target, built once per adapter (KESTRUM_FUZZ_ADAPTER names the
// format): arbitrary bytes in a private memory-backed file opened as that
// format's disk through its library, then read at its start, its end and in
// between. A refusal is a HostError; nothing may crash, hang or leak.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "machine/core/host_error.h"
#include "machine/core/unique_fd.h"
#include "machine/disk/diskette_archive.h"
#include "machine/disk/virtual_disk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr machine::FormatKind kind = machine::FormatKind::KESTRUM_FUZZ_ADAPTER;
  try {
    std::shared_ptr<machine::ImageFile> image;
    if constexpr (machine::IsDisketteArchive(kind)) {
      image = machine::OpenDisketteArchive(std::vector<uint8_t>(data, data + size), kind, "fuzz");
    } else {
      // Closed however the open ends: a refusal throws.
      const machine::UniqueFd fd(::memfd_create("fuzz", MFD_CLOEXEC));
      if (!fd.valid()) return 0;
      if (::write(fd.get(), data, size) != static_cast<ssize_t>(size)) return 0;
      image = machine::OpenVirtualDisk(
          machine::VirtualDiskFile{"/dev/fd/" + std::to_string(fd.get()), "", "fuzz"}, kind);
    }
    uint8_t sector[512];
    const uint64_t sectors = image->SizeBytes() / 512;
    for (uint64_t at : {uint64_t{0}, sectors / 2, sectors > 0 ? sectors - 1 : 0}) {
      if (at < sectors) image->ReadAt(at * 512, sector, sizeof sector);
    }
  } catch (const machine::HostError&) {
  }
  return 0;
}
