/*
 * Turns a host path into an image: the format detected in the file selects the diskette archive
 * reader, a virtual disk adapter or the plain file. For a virtual disk the path's folder travels
 * along, and the adapters call back into Companion to find further files there and into Refuse to
 * give up by exception. A new virtual format needs a case in both IsVirtualDiskFormat and
 * OpenVirtualDisk, or it is opened as a plain file or refused.
 */
#include "machine/disk/virtual_disk.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "machine/disk/diskette_archive.h"
#include "machine/disk/file_format.h"

#include "machine/core/host_error.h"

namespace machine {

namespace virtual_disk {

std::optional<std::string> Companion(const VirtualDiskFile& file, const std::string& stored) {
  if (file.folder.empty()) return std::nullopt;
  // Both separators cut, as the name may come from a Windows host: "C:\vm\base.vhd" leaves
  // "base.vhd".
  const size_t cut = stored.find_last_of("/\\");
  const std::string base = cut == std::string::npos ? stored : stored.substr(cut + 1);
  if (base.empty() || base == "." || base == "..") return std::nullopt;
  const std::string path = file.folder + "/" + base;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return path;
}

void Refuse(const VirtualDiskFile& file, const std::string& why) {
  throw HostError(host_status::kDataError,
                  "the disk image " + file.name + " cannot be opened: " + why);
}

}  // namespace virtual_disk

bool IsVirtualDiskFormat(FormatKind kind) {
  switch (kind) {
    case FormatKind::kVhdDynamic:
    case FormatKind::kVhdx:
    case FormatKind::kQcow2:
    case FormatKind::kVmdk:
    case FormatKind::kE01:
    case FormatKind::kVdi:
      return true;
    default:
      return false;
  }
}

std::shared_ptr<ImageFile> OpenImageFile(const std::string& path, bool readOnly) {
  const FileFormat format = DetectFileFormat(path);
  if (IsDisketteArchive(format.format.kind)) {
    std::vector<uint8_t> bytes;
    // An archive over 8 MiB is not loaded; its opener gets an empty buffer.
    if (format.size <= (uint64_t{8} << 20)) {
      std::ifstream in(path, std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    return OpenDisketteArchive(bytes, format.format.kind, path);
  }
  if (!IsVirtualDiskFormat(format.format.kind)) return std::make_shared<ImageFile>(path, readOnly);
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // A bare "disk.vmdk" has no parent path of its own, and an empty folder would make Companion
  // reject every name, hence the absolute path first.
  const std::string folder = ec ? "." : absolute.parent_path().string();
  return OpenVirtualDisk(VirtualDiskFile{path, folder.empty() ? "/" : folder, path},
                         format.format.kind);
}

std::shared_ptr<ImageFile> OpenVirtualDisk(const VirtualDiskFile& file, FormatKind kind) {
  using namespace virtual_disk;
  switch (kind) {
    case FormatKind::kVhdDynamic:
    case FormatKind::kVhdx:
      return std::make_shared<ImageFile>(OpenVhdi(file), file.name);
    case FormatKind::kQcow2:
      return std::make_shared<ImageFile>(OpenQcow(file), file.name);
    case FormatKind::kVmdk:
      return std::make_shared<ImageFile>(OpenVmdk(file), file.name);
    case FormatKind::kE01:
      return std::make_shared<ImageFile>(OpenEwf(file), file.name);
    case FormatKind::kVdi:
      return ConvertVdi(file);
    default:
      break;
  }
  // Refuse throws and is declared noreturn, so no return value is needed here.
  Refuse(file, "not a virtual disk format");
}

}  // namespace machine
