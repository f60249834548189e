/*
 * Builds the DOS tree in two passes and then only answers lookups. The constructor cuts each
 * member's name into parts and walks them down from the root, node 0, with Child finding or making
 * a node at each step. Once all nodes stand, Name gives each folder's children their DOS names and
 * builds its listing, which Find depends on. Nodes refer to each other by index into nodes_, and
 * hostName_ runs parallel to it, so both must grow together.
 */
#include "machine/drives/archive/archive_tree.h"

#include <ctime>

#include "machine/core/cp437.h"
#include "machine/drives/host/short_names.h"

namespace machine::archive {

namespace {

// The length of the UTF-8 sequence at `i`, or 0 when the bytes there are none.
size_t Utf8Length(const std::string& s, size_t i) {
  const auto b = static_cast<uint8_t>(s[i]);
  // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so 2 bytes. A continuation byte in
  // the lead place gives 0.
  size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return n;
}

// Valid UTF-8 as it is; every byte that is not part of it as its code page
// 437 character.
std::string AsUtf8(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (const size_t n = Utf8Length(s, i); n > 0) {
      out.append(s, i, n);
      i += n;
    } else {
      // A lone 0x82, for example, becomes "é".
      cp437::AppendUtf8(out, cp437::ToUnicode(static_cast<uint8_t>(s[i])));
      ++i;
    }
  }
  return out;
}

// Packs the year from 1980 in 7 bits, hence the range 1980 to 2107, and the seconds halved.
// 2024-03-05 14:30:10 gives date 0x5865 and time 0x73C5. A member without a stamp has mtime 0, in
// 1970, and gets the fallback.
void DosStamp(int64_t mtime, bool localTime, uint16_t& time, uint16_t& date) {
  const std::time_t t = static_cast<std::time_t>(mtime);
  std::tm tm{};
  if (!(localTime ? ::localtime_r(&t, &tm) : ::gmtime_r(&t, &tm)) || tm.tm_year < 80 ||
      tm.tm_year > 207) {
    time = 0;
    date = static_cast<uint16_t>((1 << 5) | 1);  // 1980-01-01
    return;
  }
  date = static_cast<uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

}  // namespace

std::vector<std::string> SafeParts(const std::string& name) {
  std::vector<std::string> parts;
  const std::string text = AsUtf8(name);
  size_t start = 0;
  // Runs one step past the text so that the last part is cut as well. ".." is dropped, not
  // resolved: "a/../b\c.txt" gives a, b, c.txt.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '/' && text[i] != '\\') continue;
    std::string part = text.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == "." || part == "..") continue;
    parts.push_back(std::move(part));
  }
  return parts;
}

// Leaves a bare "#" to mean only a twin's number: a member really named "a#2" becomes "a%232",
// apart from the second "a", which is "a#2".
std::string EscapeLayerPart(const std::string& part) {
  std::string out;
  for (char c : part) {
    if (c == '%') {
      out += "%25";
    } else if (c == '#') {
      out += "%23";
    } else {
      out += c;
    }
  }
  return out;
}

Tree::Tree(Contents contents, bool localTime) : contents_(std::move(contents)) {
  nodes_.push_back(Node{});
  nodes_[0].entry.attr = attr::kDirectory;
  hostName_.emplace_back();
  for (size_t m = 0; m < contents_.members.size(); ++m) {
    const Member& member = contents_.members[m];
    // Told as not scanned, or scanned apart from the drive.
    if (!member.directory && (!member.problem.empty() || member.setAside)) continue;
    std::vector<std::string> parts = SafeParts(member.name);
    if (parts.empty()) {
      if (member.directory) continue;  // the root itself
      // A file whose name has no usable part, such as "..", still gets a place.
      parts.push_back("unnamed");
    }
    size_t folder = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
      const bool last = p + 1 == parts.size();
      const bool directory = !last || member.directory;
      bool made = false;
      folder = Child(folder, parts[p], directory, made);
      // Taken only after Child, which may grow nodes_ and move every node.
      Node& node = nodes_[folder];
      if (last && !member.directory) {
        node.member = static_cast<int>(m);
        node.entry.attr = attr::kArchive;
        node.entry.size = member.data ? static_cast<uint32_t>(member.data->size()) : 0;
      }
      // A folder made on the way borrows the member's stamp until an entry of its own sets it;
      // passing through it again changes nothing.
      if (last || made) DosStamp(member.mtime, localTime, node.entry.time, node.entry.date);
    }
  }
  // Waits for all members, as DOS names are given to a folder's children together and the listings
  // copy finished entries.
  for (size_t n = 0; n < nodes_.size(); ++n) {
    if (nodes_[n].entry.attr & attr::kDirectory) Name(n);
  }
}

size_t Tree::Child(size_t folder, const std::string& hostName, bool directory, bool& made) {
  // A folder met again is the same folder; any other name already there
  // makes this one a twin, kept under a name of its own.
  int twin = 1;
  std::string name = hostName;
  for (;;) {
    bool taken = false;
    for (size_t c : nodes_[folder].children) {
      if (hostName_[c] != name) continue;
      // If a file "X" stands first, folder "X" becomes "X #2", and later members under "X/" pass
      // the file and find that folder again.
      if (directory && (nodes_[c].entry.attr & attr::kDirectory)) {
        made = false;
        return c;
      }
      taken = true;
      break;
    }
    if (!taken) break;
    ++twin;
    name = hostName + " #" + std::to_string(twin);
  }
  made = true;
  Node node;
  node.entry.attr = directory ? attr::kDirectory : attr::kArchive;
  // Refers into nodes_, so it must be used before the push_back below.
  const std::string& parentLayer = nodes_[folder].layer;
  node.layer = (parentLayer.empty() ? "" : parentLayer + "/") + EscapeLayerPart(hostName) +
               (twin > 1 ? "#" + std::to_string(twin) : "");
  const size_t index = nodes_.size();
  nodes_.push_back(std::move(node));
  hostName_.push_back(name);
  nodes_[folder].children.push_back(index);
  return index;
}

void Tree::Name(size_t folder) {
  Node& dir = nodes_[folder];
  std::vector<std::string> hostNames;
  for (size_t c : dir.children) hostNames.push_back(hostName_[c]);
  // The names come back in the order of the children, which ties dosNames[i] to child i.
  const std::vector<std::string> dosNames = short_names::AssignDosNames(hostNames);
  auto listing = std::make_shared<DirListing>();
  // The root of a DOS drive has no "." or ".." entries.
  if (folder != 0) {
    listing->entries.push_back(DirEntry{".", attr::kDirectory, dir.entry.time, dir.entry.date, 0});
    listing->entries.push_back(DirEntry{"..", attr::kDirectory, dir.entry.time, dir.entry.date, 0});
  }
  for (size_t i = 0; i < dir.children.size(); ++i) {
    Node& child = nodes_[dir.children[i]];
    child.entry.name = dosNames[i];
    listing->entries.push_back(child.entry);
  }
  listing->stamp = 1;
  nodes_[folder].listing = std::move(listing);
}

// Compares DOS names exactly, so the path must already be in upper case. An empty path or "\"
// gives the root.
const Node* Tree::Find(const std::string& path, bool* parentMissing) const {
  if (parentMissing) *parentMissing = false;
  size_t at = 0;
  size_t start = path.empty() || path[0] != '\\' ? 0 : 1;
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    const Node& dir = nodes_[at];
    if (!(dir.entry.attr & attr::kDirectory)) {
      // A file in the middle of a path counts as a missing folder.
      if (parentMissing) *parentMissing = true;
      return nullptr;
    }
    bool found = false;
    for (size_t c : dir.children) {
      if (nodes_[c].entry.name == part) {
        at = c;
        found = true;
        break;
      }
    }
    if (!found) {
      // More path after the missing part means a folder is missing: without DIR, "\DIR\X.TXT" sets
      // it, while a missing "\X.TXT" does not.
      if (parentMissing) *parentMissing = end < path.size();
      return nullptr;
    }
    start = end + 1;
  }
  return &nodes_[at];
}

int Tree::MemberOfLayer(const std::string& layer) const {
  for (const Node& node : nodes_) {
    // Folders are passed over, even when the layer name is theirs.
    if (node.member >= 0 && node.layer == layer) return node.member;
  }
  return -1;
}

}  // namespace machine::archive
