#pragma once
// `//` strings: a host file and the layers inside it, such as
// "/srv/sets/collection.zip//DISKS/DISK1.IMG//GAMES\X.COM": the members of
// archives (by their layer names, see machine/drives/archive/archive_tree.h),
// then a DOS path inside a disk, which keeps its backslashes.
#include <optional>
#include <string>
#include <vector>

namespace machine {

struct LayerPath {
  std::string host;  // the host file (or folder, with no layers)
  std::vector<std::string> layers;
};

// `text` itself when it names something on the host; else the host file
// that the shortest part of `text` before a "//" names, and the rest cut at
// each "//". Nothing when neither exists.
std::optional<LayerPath> SplitLayerPath(const std::string& text);

// `text` with its host file made absolute (AbsoluteHostPath), its layers as they are.
std::string AbsoluteLayerPath(const std::string& text);

// The `//` string of a host file and its layers.
std::string JoinLayers(const std::vector<std::string>& layers);

}  // namespace machine
