#include "machine/pc/container_layers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "machine/core/host_error.h"
#include "machine/core/unique_fd.h"
#include "machine/disk/diskette_archive.h"
#include "machine/disk/image_format.h"
#include "machine/disk/memory_image.h"
#include "machine/disk/virtual_disk.h"
#include "machine/drives/archive/container_signature.h"
#include "machine/pc/layer_path.h"

namespace machine {

namespace {

using archive::ContainerKind;
using archive::ContainerSignature;

[[noreturn]] void Refuse(const std::string& message) {
  throw HostError(host_status::kDataError, message);
}

std::vector<uint8_t> Head(int fd) {
  std::vector<uint8_t> head(archive::kSignatureBytes);
  size_t got = 0;
  while (got < head.size()) {
    const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  head.resize(got);
  return head;
}

ContainerSignature Recognise(const std::vector<uint8_t>& bytes) {
  return archive::RecogniseContainer(bytes.data(), bytes.size());
}

// A disk rather than a file: a FAT volume, a partitioned disk or a blank
// image, as the machine's format recognition tells them.
bool LooksLikeDisk(const std::vector<uint8_t>& bytes) {
  const FormatKind kind = DetectFormat(bytes.data(), bytes.size(), bytes.size()).kind;
  return kind == FormatKind::kFatVolume || kind == FormatKind::kPartitionedDisk ||
         IsVirtualDiskFormat(kind) || IsDisketteArchive(kind);
}

// A disk image unpacked from a container: in a private memory-backed file,
// read through its format's adapter when it is a virtual machine's disk (whose
// companion files, lying in no host folder, are not opened).
std::shared_ptr<ImageFile> DiskImage(const std::vector<uint8_t>& bytes, const std::string& where) {
  const FormatKind kind = DetectFormat(bytes.data(), bytes.size(), bytes.size()).kind;
  if (IsDisketteArchive(kind)) return OpenDisketteArchive(bytes, kind, where);
  std::shared_ptr<ImageFile> memory = MemoryImageFile(bytes, where);
  if (!IsVirtualDiskFormat(kind)) return memory;
  return OpenVirtualDisk(
      VirtualDiskFile{"/dev/fd/" + std::to_string(memory->descriptor()), "", where}, kind);
}

bool DiskHead(const uint8_t* head, size_t bytes) {
  const FormatKind kind = DetectFormat(head, bytes, bytes).kind;
  return kind == FormatKind::kFatVolume || kind == FormatKind::kPartitionedDisk;
}

// N of a partition layer "pN" (1 to 4 primary, 5 on logical); 0 for any other.
int SlotOf(const std::string& layer) {
  if (layer.size() < 2 || layer.size() > 4 || layer[0] != 'p') return 0;
  int n = 0;
  for (size_t i = 1; i < layer.size(); ++i) {
    if (layer[i] < '0' || layer[i] > '9') return 0;
    n = n * 10 + (layer[i] - '0');
  }
  return layer[1] == '0' ? 0 : n;
}

std::string LayerNameOf(const std::string& memberName) {
  std::string layer;
  for (const std::string& part : archive::SafeParts(memberName)) {
    if (!layer.empty()) layer += '/';
    layer += archive::EscapeLayerPart(part);
  }
  return layer.empty() ? "unnamed" : layer;
}

// The members to read when only `target` is wanted: names are counted as the
// archive lists them, the later ones of a name being "#2", "#3", ...
archive::Want Only(const std::string& target) {
  auto seen = std::make_shared<std::unordered_map<std::string, int>>();
  return [seen, target](const std::string& name) {
    const std::string base = LayerNameOf(name);
    const int n = ++(*seen)[base];
    return (n > 1 ? base + "#" + std::to_string(n) : base) == target;
  };
}

std::string Label(const archive::Contents& contents) {
  if (contents.format == "compressed") return contents.filter;
  return contents.filter.empty() ? contents.format : contents.format + "+" + contents.filter;
}

// The `//` string below the host file of the layers after it, and `more`.
std::string Below(const std::vector<std::string>& layers, const std::string& more) {
  std::string out;
  for (size_t i = 1; i < layers.size(); ++i) out += layers[i] + "//";
  return out + more;
}

// The `//` string below the host file of the container itself.
std::string Inside(const std::vector<std::string>& layers) {
  std::string out = Below(layers, "");
  return out.empty() ? out : out.substr(0, out.size() - 2);
}

void NoteProblems(const archive::Contents& read, ContainerLayers& out) {
  for (const archive::Member& m : read.members) {
    if (!m.problem.empty()) {
      out.problems.push_back({Below(out.layers, LayerNameOf(m.name)), m.problem});
    }
  }
  if (!read.damage.empty()) out.problems.push_back({Inside(out.layers), read.damage, false});
}

// Members that are disks or containers themselves: a drive of the archive
// holds them as plain files, so their own files are not scanned on it.
void NoteNestedDisks(const archive::Contents& read, ContainerLayers& out) {
  for (const archive::Member& m : read.members) {
    if (!m.data) continue;
    const bool container = Recognise(*m.data).kind != ContainerKind::kNone;
    if (!container && !LooksLikeDisk(*m.data)) continue;
    out.problems.push_back({Below(out.layers, LayerNameOf(m.name)),
                            std::string(container ? "a container" : "a disk image") +
                                " inside, read on this drive as a plain file: its own `//` "
                                "string given to --drive (or kestrum batch) scans what it holds"});
  }
}

}  // namespace

std::optional<ContainerLayers> OpenContainerLayers(const std::string& text,
                                                   const UnpackLimits& limits, bool noImages) {
  const std::optional<LayerPath> split = SplitLayerPath(text);
  if (!split) throw HostError(host_status::kNoInput, "no such file: " + text);
  UniqueFd fd(::open(split->host.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    Refuse("cannot open " + split->host + ": " + std::strerror(errno));
  }
  ContainerSignature signature = Recognise(Head(fd.get()));
  if (signature.kind == ContainerKind::kNone) {
    if (split->layers.empty()) return std::nullopt;
    // The host file is the disk: a partition layer, or a path inside it,
    // follows (a finding's own string).
    ContainerLayers image;
    image.layers.push_back(split->host);
    image.hostImage = true;
    image.slot = SlotOf(split->layers.front());
    return image;
  }

  ContainerLayers out;
  out.layers.push_back(split->host);
  archive::Source source{fd.get(), nullptr, 0};
  std::shared_ptr<const std::vector<uint8_t>> held;  // the container being read, when in memory
  std::string where = split->host;
  std::string compressedBy;  // a compression around the container being read
  size_t next = 0;
  for (int depth = 0;; ++depth) {
    if (depth >= kMaxContainerDepth) {
      Refuse(where + ": containers nested more than " + std::to_string(kMaxContainerDepth) +
             " deep are not opened");
    }
    const ContainerSignature container = signature;
    const std::string at = where;
    const bool named = next < split->layers.size();
    std::string why;
    std::optional<archive::Contents> contents = archive::ReadArchive(
        source, limits, why,
        named ? archive::ReadOptions{Only(split->layers[next]), 0, {}}
              : archive::ReadOptions{{}, 0, noImages ? archive::SetAside(DiskHead) : nullptr});
    if (!contents) Refuse(where + ": the " + signature.format + " cannot be read: " + why);
    const std::string label =
        compressedBy.empty() ? Label(*contents) : Label(*contents) + "+" + compressedBy;
    compressedBy.clear();

    if (contents->format == "compressed") {
      // A single compressed file is what the file inside it is.
      if (contents->members.empty()) Refuse(where + ": the " + label + " file holds nothing");
      archive::Member& inside = contents->members.front();
      if (!inside.data) Refuse(where + ": the file inside " + inside.problem);
      held = inside.data;
      signature = Recognise(*held);
      if (signature.kind != ContainerKind::kNone) {
        compressedBy = label;
        source = archive::Source{-1, held->data(), held->size()};
        continue;
      }
      out.formats.push_back(label);
      if (LooksLikeDisk(*held)) {
        out.image = DiskImage(*held, where);
        if (next < split->layers.size()) out.slot = SlotOf(split->layers[next]);
        return out;
      }
      out.tree = std::make_shared<archive::Tree>(std::move(*contents));
      return out;
    }
    out.formats.push_back(label);
    auto tree = std::make_shared<archive::Tree>(std::move(*contents));
    const archive::Contents& read = tree->contents();
    if (!named) {
      NoteProblems(read, out);
      if (!noImages) NoteNestedDisks(read, out);
      out.cdImage = signature.kind == ContainerKind::kCdImage;
      out.tree = std::move(tree);
      return out;
    }
    const std::string& layer = split->layers[next];
    const int index = tree->MemberOfLayer(layer);
    if (index < 0) {
      for (const archive::Member& m : read.members) {
        if (!m.problem.empty() && LayerNameOf(m.name) == layer) {
          Refuse(where + "//" + layer + ": " + m.problem);
        }
      }
      Refuse(where + " holds no member " + layer +
             (read.damage.empty() ? std::string() : " (" + read.damage + ")"));
    }
    const archive::Member& member = read.members[static_cast<size_t>(index)];
    where += "//" + layer;
    if (!member.data) Refuse(where + ": " + member.problem);
    out.layers.push_back(layer);
    ++next;
    held = member.data;
    signature = Recognise(*held);
    if (signature.kind != ContainerKind::kNone) {
      source = archive::Source{-1, held->data(), held->size()};
      continue;
    }
    if (!LooksLikeDisk(*held)) {
      // A plain file (the member of a finding): the archive that holds it is
      // the drive, read whole this time.
      out.layers.pop_back();
      std::optional<archive::Contents> whole = archive::ReadArchive(source, limits, why);
      if (!whole) Refuse(at + ": the " + container.format + " cannot be read: " + why);
      NoteProblems(*whole, out);
      if (!noImages) NoteNestedDisks(*whole, out);
      out.cdImage = container.kind == ContainerKind::kCdImage;
      out.tree = std::make_shared<archive::Tree>(std::move(*whole));
      return out;
    }
    // A disk image: anything after it is a path inside its disk.
    out.formats.push_back("image");
    out.image = DiskImage(*held, where);
    if (next < split->layers.size()) out.slot = SlotOf(split->layers[next]);
    return out;
  }
}

}  // namespace machine
