#pragma once
// The members of an archive as a DOS directory tree. Member names are
// hostile: each is cut at "/" and "\", and empty, "." and ".." parts are
// dropped, so that no name reaches outside the drive; bytes that are not
// UTF-8 are read as code page 437. Names get DOS names as a host folder's
// do (8.3 names as they are, an alias for any other), and a member whose
// name another member of its folder already has is kept under an alias of
// its own, never hidden behind the first.
//
// Each file also has its layer name: the path by which a `//` string names
// the member (the parts joined with "/", "%" written "%25", "#" written
// "%23", and the second and later members of one name followed by "#2",
// "#3", ...).
#include <memory>
#include <string>
#include <vector>

#include "machine/dos/drive.h"
#include "machine/drives/archive/archive_reader.h"

namespace machine::archive {

struct Node {
  DirEntry entry;  // its DOS name, attributes, stamp and size
  std::string layer;
  int member = -1;                      // index into the contents' members; -1 for a folder
  std::vector<size_t> children;         // folders: node indices, in DOS name order
  std::shared_ptr<DirListing> listing;  // folders
};

class Tree {
 public:
  // `localTime`: turn member stamps into the host's local time.
  explicit Tree(Contents contents, bool localTime = true);

  // The node of a normalised DOS path ("\" the root, "\DIR\NAME.EXT"); null
  // when there is none. `parentMissing` is set when a folder on the way is.
  const Node* Find(const std::string& path, bool* parentMissing = nullptr) const;
  const Contents& contents() const { return contents_; }
  const std::vector<Node>& nodes() const { return nodes_; }
  // The member whose layer name is `layer`; -1 for none.
  int MemberOfLayer(const std::string& layer) const;

 private:
  size_t Child(size_t folder, const std::string& hostName, bool directory, bool& made);
  void Name(size_t folder);

  Contents contents_;
  std::vector<Node> nodes_;
  std::vector<std::string> hostName_;  // per node: the name it stands under in its folder
};

// A member name's parts as they may stand on the drive (see above).
std::vector<std::string> SafeParts(const std::string& name);
// One part escaped for a layer name.
std::string EscapeLayerPart(const std::string& part);

}  // namespace machine::archive
