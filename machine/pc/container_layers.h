#pragma once
// Opening a `//` string down through its containers: archives, single
// compressed files and ISO 9660 images, nested to a bounded depth. Each
// container is read once, from its start; a member that is itself a
// container is read on from memory, and a disk image found inside ends up
// in a private memory-backed file. Nothing is unpacked onto the host's disks.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/disk/image_device.h"
#include "machine/drives/archive/archive_tree.h"
#include "machine/drives/archive/unpack_limits.h"

namespace machine {

// How deep containers may be nested in one another.
inline constexpr int kMaxContainerDepth = 4;

struct ContainerLayers {
  // What DOS sees: the files of an archive, or a disk image.
  std::shared_ptr<const archive::Tree> tree;
  std::shared_ptr<ImageFile> image;
  bool cdImage = false;  // the archive is an ISO 9660 CD image
  // The host file is itself the disk image (only a `//pN` layer follows it):
  // the caller opens it as ever.
  bool hostImage = false;
  int slot = 0;  // a `//pN` layer after the disk image: its partition's slot
  // The host file and each member after it, as the `//` string names them.
  std::vector<std::string> layers;
  std::vector<std::string> formats;  // one a layer
  // Members that are not scanned: their `//` string below the host file, and why.
  struct Problem {
    std::string layerPath;
    std::string error;
    bool member = true;  // a member; else the container itself (damaged part way)
  };
  std::vector<Problem> problems;
};

// Nothing when `text` names a host file that is no container and no layers
// follow it (an image the caller opens as ever). Throws HostError(65) when a
// container or a named member cannot be opened, and HostError(66) when
// nothing of `text` exists.
// `noImages`: an archive drive leaves out the members that are disk images.
std::optional<ContainerLayers> OpenContainerLayers(const std::string& text,
                                                   const UnpackLimits& limits,
                                                   bool noImages = false);

// The layers of `text` (a host file and one member that is a disk image)
// when that member is already unpacked into the sealed memory-backed file
// `fd` (of a container of format `format`), without the container being
// read again. Throws HostError(65) when `text` names no such member or `fd`
// is no sealed memory-backed file; the descriptor is not taken.
ContainerLayers UnpackedMemberLayers(const std::string& text, int fd, const std::string& format);

}  // namespace machine
