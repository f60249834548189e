#pragma once
// Turns the paths on the command line into the items of a collection.
#include <string>
#include <vector>

#include "app/batch/item.h"

namespace kestrum::batch {

// One item per path, in the order given: a folder, or a file classified by
// its size and first sector. With `images`, a folder instead stands for every
// regular file below it that is a disk image (symbolic links are not
// followed), in name order; a file or folder below it that cannot be read is
// an item of its own, so that nothing is passed over without a word.
std::vector<Item> DiscoverItems(const std::vector<std::string>& paths, bool images);

// The same, with every file that an `--images` folder holds and that is no
// image (in name order), and the `--images` folders that hold no image at all.
struct Discovery {
  std::vector<Item> items;
  std::vector<PassedOver> passedOver;
  std::vector<std::string> foldersWithoutImages;  // as given
};
Discovery Discover(const std::vector<std::string>& paths, bool images);

// What `--images` would open below a host folder (symbolic links are not
// followed): its disk images, and its containers.
struct Openable {
  int images = 0;
  int containers = 0;
};
Openable CountOpenableBelow(const std::string& folder);

// For remove mode, which writes to the items: an image that an earlier item
// already names (the same file, by whatever path) is refused, so that no two
// runs ever write to one image at the same time.
void RefuseRepeatedImages(std::vector<Item>& items);

}  // namespace kestrum::batch
