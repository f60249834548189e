/*
 * Asks the host file system which leading part of a `//` string is a real file, then makes that
 * part absolute and joins the pieces again.
 */
#include "machine/pc/layer_path.h"

#include <sys/stat.h>

#include "machine/pc/host_path.h"

namespace machine {

namespace {

bool Exists(const std::string& path, bool regularOnly) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (!regularOnly || S_ISREG(st.st_mode));
}

}  // namespace

std::optional<LayerPath> SplitLayerPath(const std::string& text) {
  // Tried whole first, so an existing host path that itself contains "//" is not cut.
  if (Exists(text, false)) return LayerPath{text, {}};
  for (size_t cut = text.find("//"); cut != std::string::npos; cut = text.find("//", cut + 1)) {
    // Only a regular file can hold layers: in /srv//a.zip//X the folder /srv is passed over, and
    // /srv//a.zip becomes the host with layer X.
    if (cut == 0 || !Exists(text.substr(0, cut), true)) continue;
    LayerPath result{text.substr(0, cut), {}};
    size_t start = cut + 2;
    for (;;) {
      const size_t next = text.find("//", start);
      // Text that ends in "//" yields an empty last layer.
      result.layers.push_back(text.substr(start, next == std::string::npos ? next : next - start));
      if (next == std::string::npos) break;
      start = next + 2;
    }
    return result;
  }
  return std::nullopt;
}

std::string AbsoluteLayerPath(const std::string& text) {
  std::optional<LayerPath> split = SplitLayerPath(text);
  if (!split) return AbsoluteHostPath(text);
  split->layers.insert(split->layers.begin(), AbsoluteHostPath(split->host));
  return JoinLayers(split->layers);
}

std::string JoinLayers(const std::vector<std::string>& layers) {
  std::string out;
  for (const std::string& layer : layers) {
    if (!out.empty()) out += "//";
    out += layer;
  }
  return out;
}

}  // namespace machine
