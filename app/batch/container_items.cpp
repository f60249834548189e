#include "app/batch/container_items.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "machine/core/unique_fd.h"
#include "machine/disk/diskette_archive.h"
#include "machine/disk/image_format.h"
#include "machine/disk/virtual_disk.h"
#include "machine/drives/archive/archive_reader.h"
#include "machine/drives/archive/archive_tree.h"
#include "machine/drives/archive/container_signature.h"

namespace kestrum::batch {

namespace {

// The kind of run a member's first bytes call for; kNotImage for a file.
ItemKind KindOf(const std::vector<uint8_t>& head, uint64_t size) {
  // A compressed file does not say how large its content is.
  if (size < head.size()) size = head.size();
  const machine::DetectedFormat format = machine::DetectFormat(head.data(), head.size(), size);
  if (format.kind == machine::FormatKind::kFatVolume) {
    return format.diskette ? ItemKind::kDiskette : ItemKind::kPartition;
  }
  // A partitioned disk inside a container is mounted as a drive does it: its
  // first FAT partition, the others told as not scanned.
  if (format.kind == machine::FormatKind::kPartitionedDisk) return ItemKind::kPartition;
  // A virtual machine's disk or a diskette archive is opened inside a
  // container as well (or refused with the reason): never a plain file.
  if (machine::IsVirtualDiskFormat(format.kind)) return ItemKind::kPartition;
  if (machine::IsDisketteArchive(format.kind)) return ItemKind::kDiskette;
  return ItemKind::kNotImage;
}

// The container its first bytes make the open file `fd`.
machine::archive::ContainerSignature SignatureOf(int fd) {
  std::vector<uint8_t> head(machine::archive::kSignatureBytes);
  const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return machine::archive::RecogniseContainer(head.data(), head.size());
}

std::string FormatOf(const std::vector<uint8_t>& head, uint64_t size) {
  if (size < head.size()) size = head.size();
  return machine::FormatTag(machine::DetectFormat(head.data(), head.size(), size).kind);
}

}  // namespace

bool IsContainerFile(const std::string& path) {
  machine::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  return fd.get() >= 0 && SignatureOf(fd.get()).kind != machine::archive::ContainerKind::kNone;
}

bool ExpandContainer(const Item& file, std::vector<Item>& out) {
  machine::UniqueFd fd(::open(file.absolute.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  const machine::archive::ContainerSignature signature = SignatureOf(fd.get());
  if (signature.kind == machine::archive::ContainerKind::kNone) return false;

  Item loose = file;
  loose.kind = ItemKind::kContainer;
  loose.why.clear();
  loose.outer = file.absolute;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0) loose.size = static_cast<uint64_t>(st.st_size);
  std::string why;
  // The limits only bound the first bytes read here; the runs apply the user's.
  std::optional<machine::archive::Contents> contents = machine::archive::ReadArchive(
      machine::archive::Source{fd.get(), nullptr, 0}, machine::UnpackLimits{}, why,
      machine::archive::ReadOptions{{}, machine::archive::kHeadBytes, {}, {}, {}});
  if (!contents) {
    // Its run refuses it and says why: the item is not passed over in silence.
    out.push_back(loose);
    return true;
  }
  loose.formats = {contents->format == "compressed" ? contents->filter : signature.format};
  if (contents->format == "compressed") {
    // A single compressed file is what the file inside it is.
    const machine::archive::Member* inside =
        contents->members.empty() ? nullptr : &contents->members.front();
    const ItemKind kind =
        inside && inside->data ? KindOf(*inside->data, inside->size) : ItemKind::kNotImage;
    loose.kind = kind == ItemKind::kNotImage ? ItemKind::kContainer : kind;
    if (inside && inside->data) loose.formats.push_back(FormatOf(*inside->data, inside->size));
    out.push_back(loose);
    return true;
  }
  const std::string label =
      contents->filter.empty() ? contents->format : contents->format + "+" + contents->filter;
  const machine::archive::Tree tree(std::move(*contents), false);
  bool others = !tree.contents().damage.empty();
  const size_t first = out.size();
  for (const machine::archive::Node& node : tree.nodes()) {
    if (node.member < 0) continue;
    const machine::archive::Member& m = tree.contents().members[static_cast<size_t>(node.member)];
    const ItemKind kind = m.data ? KindOf(*m.data, m.size) : ItemKind::kNotImage;
    if (kind == ItemKind::kNotImage) {
      others = true;
      continue;
    }
    Item image;
    image.given = file.given + "//" + node.layer;
    image.absolute = file.absolute + "//" + node.layer;
    image.kind = kind;
    image.outer = loose.outer;
    image.size = loose.size;
    image.formats = {loose.formats.front(), FormatOf(*m.data, m.size)};
    // A FAT volume or a partitioned disk is its bytes as they are: its run
    // may be handed them unpacked (a virtual disk or diskette archive is
    // read through its library from the archive).
    const std::string tag = image.formats.back();
    if (tag == "fat" || tag == "mbr") {
      image.member = node.member;
      image.memberName = m.name;
      image.memberFormat = label;
    }
    out.push_back(std::move(image));
  }
  // In the archive's order, in which one pass unpacks them for their runs.
  std::stable_sort(out.begin() + static_cast<long>(first), out.end(),
                   [](const Item& a, const Item& b) { return a.member < b.member; });
  // Members that cannot be read are told by the run of the loose files.
  for (const machine::archive::Member& m : tree.contents().members) {
    others = others || !m.problem.empty();
  }
  // The loose files first: their run reads the whole archive, the longest
  // of its runs, and goes on beside the images' runs.
  if (others) out.insert(out.begin() + static_cast<long>(first), loose);
  return true;
}

}  // namespace kestrum::batch
