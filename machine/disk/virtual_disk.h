#pragma once
// Disks in the formats of virtual machines and forensic tools, each read
// through a Debian library behind an adapter of its own: dynamic VHD and
// VHDX (libvhdi), VMDK (libvmdk), qcow and qcow2 (libqcow), EnCase E01
// (libewf); VDI, which no Debian library reads, is converted by qemu-img
// (told the format, never guessing it) into a private memory-backed file.
// All of them are read-only. A parent, backing, extent or segment file is
// opened only when it is a file in the same host folder as the image.
#include <memory>
#include <optional>
#include <string>

#include "machine/disk/image_device.h"
#include "machine/disk/image_format.h"

namespace machine {

struct VirtualDiskFile {
  std::string path;    // what the library opens: a host path, or /dev/fd/N
  std::string folder;  // the host folder its companion files must lie in; empty: none may
  std::string name;    // how messages name it
};

bool IsVirtualDiskFormat(FormatKind kind);

// The image at host `path`: a virtual disk through its adapter (read-only,
// its companions from its own folder), else the file itself. Throws
// HostError(65) when it cannot be opened.
std::shared_ptr<ImageFile> OpenImageFile(const std::string& path, bool readOnly);

// Throws HostError(65) when the disk cannot be opened, naming a missing
// companion file.
std::shared_ptr<ImageFile> OpenVirtualDisk(const VirtualDiskFile& file, FormatKind kind);

namespace virtual_disk {

// The companion `stored` (a name as the image stores it, with any folders)
// when a file of its last name lies in the image's folder.
std::optional<std::string> Companion(const VirtualDiskFile& file, const std::string& stored);
[[noreturn]] void Refuse(const VirtualDiskFile& file, const std::string& why);

// One adapter a library.
std::unique_ptr<DiskSource> OpenVhdi(const VirtualDiskFile& file);
std::unique_ptr<DiskSource> OpenQcow(const VirtualDiskFile& file);
std::unique_ptr<DiskSource> OpenVmdk(const VirtualDiskFile& file);
std::unique_ptr<DiskSource> OpenEwf(const VirtualDiskFile& file);
std::shared_ptr<ImageFile> ConvertVdi(const VirtualDiskFile& file);

}  // namespace virtual_disk

}  // namespace machine
