/*
 * Keeps a whole drive in one map from full path to node, while each directory's node lists the
 * names of its children in order. Link and Unlink change the map and that list together and raise
 * the stamp that List hands out. An open file shares its byte string with the node and takes from
 * or gives back to the drive's free bytes, so a write shows at once in List, Lookup and FreeSpace.
 */
#include "tests/support/fake_drive.h"

#include <algorithm>

#include "machine/dos/disk_space.h"

namespace kestrum::test {

using machine::DosResult;
namespace err = machine::dos_error;

namespace {

// Each open file has its own position, but files opened on one path share the bytes. The shared
// pointer keeps the bytes alive after a Remove; the plain pointer to the free space means that the
// drive must outlive its open files.
class FakeFile : public machine::OpenFile {
 public:
  FakeFile(std::shared_ptr<std::string> data, int64_t* freeBytes)
      : data_(std::move(data)), free_(freeBytes) {}
  DosResult Read(uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    // The position can lie past the end after a Seek. Testing that first keeps the unsigned
    // subtraction from wrapping.
    actual = pos_ >= data_->size() ? 0 : std::min<uint32_t>(count, Size() - pos_);
    std::copy_n(data_->data() + pos_, actual, buffer);
    pos_ += actual;
    return err::kNone;
  }
  DosResult Write(const uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    // Only bytes past the present end cost space; overwriting is free. The sum is made in 64 bits
    // because position plus count can exceed 32.
    const int64_t growth = std::max<int64_t>(0, int64_t{pos_} + count - Size());
    // With 100 bytes, position 90, 20 bytes free and 50 to write, growth is 40, so 100 + 20 - 90 =
    // 30 are written and nothing stays free. The result is still kNone: the caller learns of the
    // full disk from `actual` alone.
    actual = growth > *free_ ? static_cast<uint32_t>(std::max<int64_t>(0, Size() + *free_ - pos_))
                             : count;
    // Matters when the free space is negative: with -5 free, 10 bytes at the start of a 100-byte
    // file would otherwise come out as 95.
    actual = std::min(actual, count);
    if (pos_ + actual > data_->size()) {
      *free_ -= pos_ + actual - Size();
      // A gap left by a seek past the end is filled with zero bytes.
      data_->resize(pos_ + actual);
    }
    std::copy_n(buffer, actual, data_->data() + pos_);
    pos_ += actual;
    return err::kNone;
  }
  DosResult TruncateHere() override {
    *free_ += int64_t{Size()} - pos_;
    // Cuts at the position: 100 bytes cut at 40 give 60 back. With the position past the end the
    // file grows with zero bytes instead, and the difference is taken from the free space.
    data_->resize(pos_);
    return err::kNone;
  }
  DosResult Seek(int64_t offset, machine::SeekOrigin origin, uint32_t& newPosition) override {
    const int64_t base = origin == machine::SeekOrigin::kStart     ? 0
                         : origin == machine::SeekOrigin::kCurrent ? pos_
                                                                   : Size();
    // A seek to before the start is refused and the position stays; one past the end is allowed.
    if (base + offset < 0) return err::kInvalidFunction;
    pos_ = static_cast<uint32_t>(base + offset);
    newPosition = pos_;
    return err::kNone;
  }
  uint32_t Position() const override { return pos_; }
  uint32_t Size() const override { return static_cast<uint32_t>(data_->size()); }
  DosResult GetTime(uint16_t& time, uint16_t& date) override {
    time = time_;
    date = date_;
    return err::kNone;
  }
  DosResult SetTime(uint16_t time, uint16_t date) override {
    // Time and date stay with this open file; the directory entry does not get them.
    time_ = time;
    date_ = date;
    return err::kNone;
  }
  DosResult Close() override { return err::kNone; }

 private:
  std::shared_ptr<std::string> data_;
  int64_t* free_;
  uint32_t pos_ = 0;
  uint16_t time_ = 0x6000, date_ = 0x1EC5;
};

}  // namespace

FakeDrive::FakeDrive() {
  Node root;
  root.entry.name = "";
  root.entry.attr = machine::attr::kDirectory;
  // The root is the one node made without Link, as it has no parent to be listed in.
  nodes_["\\"] = root;
}

std::string FakeDrive::Parent(const std::string& path) {
  const size_t cut = path.rfind('\\');
  // "\DIR\A" gives "\DIR". For "\A" the cut is at 0 and would leave an empty key, so the root's
  // own name is returned.
  return cut == 0 ? "\\" : path.substr(0, cut);
}

std::string FakeDrive::Leaf(const std::string& path) {
  return path.substr(path.rfind('\\') + 1);
}

// The path must be new and its parent present: operator[] would otherwise make a parent that no
// directory lists. The name is added to the parent before the move empties the node.
void FakeDrive::Link(const std::string& path, Node node) {
  node.entry.name = Leaf(path);
  nodes_[Parent(path)].children.push_back(node.entry.name);
  nodes_[path] = std::move(node);
  ++stamp_;
}

// The path must exist, since erasing at end() is undefined; Remove and Rename check this first.
void FakeDrive::Unlink(const std::string& path) {
  auto& siblings = nodes_[Parent(path)].children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), Leaf(path)));
  nodes_.erase(path);
  ++stamp_;
}

void FakeDrive::AddDir(const std::string& path, uint8_t attributes) {
  Node n;
  n.entry.attr = attributes;
  Link(path, n);
}

void FakeDrive::AddFile(const std::string& path, const std::string& bytes, uint8_t attributes) {
  Node n;
  n.entry.attr = attributes;
  *n.data = bytes;
  Link(path, n);
}

DosResult FakeDrive::List(const std::string& directory,
                          std::shared_ptr<const machine::DirListing>& out) {
  auto it = nodes_.find(directory);
  if (it == nodes_.end()) return err::kPathNotFound;
  auto listing = std::make_shared<machine::DirListing>();
  listing->stamp = stamp_;
  if (directory != "\\") {
    listing->entries.push_back({".", machine::attr::kDirectory, 0, 0, 0});
    listing->entries.push_back({"..", machine::attr::kDirectory, 0, 0, 0});
  }
  for (const std::string& name : it->second.children) {
    // The root's path already ends in a backslash, so a second one would miss the key.
    const Node& n = nodes_.at(directory == "\\" ? "\\" + name : directory + "\\" + name);
    machine::DirEntry e = n.entry;
    // The size in the stored entry is not kept up to date; List and Lookup take it from the bytes
    // each time.
    e.size = static_cast<uint32_t>(n.data->size());
    listing->entries.push_back(e);
  }
  out = listing;
  return err::kNone;
}

DosResult FakeDrive::Lookup(const std::string& path, machine::DirEntry& out) {
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return err::kFileNotFound;
  out = it->second.entry;
  out.size = static_cast<uint32_t>(it->second.data->size());
  return err::kNone;
}

// The access mode is not looked at: any file opened here can be read and written.
DosResult FakeDrive::Open(const std::string& path, uint8_t,
                          std::unique_ptr<machine::OpenFile>& out) {
  auto it = nodes_.find(path);
  if (it == nodes_.end()) return err::kFileNotFound;
  ++opens;
  out = std::make_unique<FakeFile>(it->second.data, &freeBytes);
  return err::kNone;
}

DosResult FakeDrive::Create(const std::string& path, uint8_t attributes,
                            std::unique_ptr<machine::OpenFile>& out) {
  auto it = nodes_.find(path);
  if (it == nodes_.end()) {
    AddFile(path, "", attributes | machine::attr::kArchive);
    it = nodes_.find(path);
  } else {
    freeBytes += static_cast<int64_t>(it->second.data->size());
    // Emptied in place, so files already open on this path see the change too.
    it->second.data->clear();
  }
  ++opens;
  out = std::make_unique<FakeFile>(it->second.data, &freeBytes);
  return err::kNone;
}

DosResult FakeDrive::Remove(const std::string& path) {
  if (!nodes_.count(path)) return err::kFileNotFound;
  // The size must be read before Unlink erases the node.
  freeBytes += static_cast<int64_t>(nodes_.at(path).data->size());
  Unlink(path);
  return err::kNone;
}

DosResult FakeDrive::Rename(const std::string& from, const std::string& to) {
  if (!nodes_.count(from)) return err::kFileNotFound;
  if (nodes_.count(to)) return err::kAccessDenied;
  // The copy shares the byte string, so files open under the old name keep working on the same
  // bytes. The entry moves to the end of its directory's order.
  Node n = nodes_.at(from);
  Unlink(from);
  Link(to, n);
  return err::kNone;
}

DosResult FakeDrive::SetAttributes(const std::string& path, uint8_t attributes) {
  if (!nodes_.count(path)) return err::kFileNotFound;
  nodes_.at(path).entry.attr = attributes;
  ++stamp_;
  return err::kNone;
}

DosResult FakeDrive::MakeDirectory(const std::string& path) {
  AddDir(path);
  return err::kNone;
}

DosResult FakeDrive::RemoveDirectory(const std::string& path) {
  if (!nodes_.at(path).children.empty()) return err::kAccessDenied;
  Unlink(path);
  return err::kNone;
}

DosResult FakeDrive::FreeSpace(machine::DiskSpace& out) {
  // Worked out at each call, so a test can change freeBytes at any time.
  out = machine::DiskSpaceFromBytes(freeBytes, 20'000'000);
  return err::kNone;
}

}  // namespace kestrum::test
