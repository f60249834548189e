/*
 * Serves a finished archive tree through the Drive and OpenFile interfaces. A path is resolved by
 * the tree's Find, and the node found gives the directory entry, the ready listing or the index of
 * the member to open. An opened file reads the member's bytes straight from memory. Those bytes
 * are shared and const, so a file stays readable after its drive is gone, and each open file has a
 * position of its own.
 */
#include "machine/drives/archive/archive_drive.h"

#include <algorithm>
#include <cstring>

namespace machine {

namespace {

constexpr DosResult kProtected = dos_error::kWriteProtect;

// A member's bytes, open for reading; every write meets the protected disk.
class ArchiveFile : public OpenFile {
 public:
  ArchiveFile(std::shared_ptr<const std::vector<uint8_t>> data, const DirEntry& entry)
      : data_(std::move(data)), time_(entry.time), date_(entry.date) {}

  // Gives at most what is left: with 100 bytes and the position at 90, a request for 20 yields 10.
  // At or past the end it yields 0 and still reports kNone. The position is tested first because
  // size - position_ is unsigned and would wrap to a huge count.
  DosResult Read(uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    const uint32_t size = Size();
    actual = position_ >= size ? 0 : std::min(count, size - position_);
    if (actual > 0) std::memcpy(buffer, data_->data() + position_, actual);
    position_ += actual;
    return dos_error::kNone;
  }
  DosResult Write(const uint8_t*, uint32_t, uint32_t& actual) override {
    actual = 0;
    return kProtected;
  }
  DosResult TruncateHere() override { return kProtected; }
  // The result is not held to the size: from the start, an offset of -1 gives position 0xFFFFFFFF,
  // and a Read there yields 0 bytes.
  DosResult Seek(int64_t offset, SeekOrigin origin, uint32_t& newPosition) override {
    int64_t base = 0;
    if (origin == SeekOrigin::kCurrent) base = position_;
    if (origin == SeekOrigin::kEnd) base = Size();
    // DOS keeps the position as a 32-bit number: a seek before the start wraps.
    position_ = static_cast<uint32_t>(static_cast<uint64_t>(base + offset));
    newPosition = position_;
    return dos_error::kNone;
  }
  uint32_t Position() const override { return position_; }
  uint32_t Size() const override { return static_cast<uint32_t>(data_->size()); }
  DosResult GetTime(uint16_t& time, uint16_t& date) override {
    time = time_;
    date = date_;
    return dos_error::kNone;
  }
  // Nothing is kept at close on a protected disk.
  DosResult SetTime(uint16_t, uint16_t) override { return dos_error::kNone; }
  DosResult Close() override { return dos_error::kNone; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> data_;
  uint32_t position_ = 0;
  uint16_t time_, date_;
};

class ArchiveDrive : public Drive {
 public:
  ArchiveDrive(std::shared_ptr<const archive::Tree> tree, const ArchiveDriveOptions& options)
      : tree_(std::move(tree)), options_(options) {
    // The disk size told to DOS is the sum of the node sizes, rounded up to whole clusters: 40000
    // bytes make 2. The cap keeps the count within 16 bits; without it a large archive would lose
    // its high bits in the cast.
    uint64_t total = 0;
    for (const archive::Node& node : tree_->nodes()) total += node.entry.size;
    clusters_ =
        static_cast<uint16_t>(std::min<uint64_t>(0xFFF6, (total + kCluster - 1) / kCluster));
  }

  DosResult List(const std::string& directory, std::shared_ptr<const DirListing>& out) override {
    bool parentMissing = false;
    const archive::Node* node = tree_->Find(directory, &parentMissing);
    // A file named where a folder is needed is answered like a missing folder.
    if (!node || !(node->entry.attr & attr::kDirectory)) return dos_error::kPathNotFound;
    out = node->listing;
    return dos_error::kNone;
  }
  DosResult Lookup(const std::string& path, DirEntry& out) override {
    // The root has no entry in any folder's listing, so its entry is made up here.
    if (path == "\\" || path.empty()) {
      out = DirEntry{"", attr::kDirectory, 0, 0, 0};
      return dos_error::kNone;
    }
    bool parentMissing = false;
    const archive::Node* node = tree_->Find(path, &parentMissing);
    if (!node) return parentMissing ? dos_error::kPathNotFound : dos_error::kFileNotFound;
    out = node->entry;
    return dos_error::kNone;
  }
  DosResult Open(const std::string& path, uint8_t openMode,
                 std::unique_ptr<OpenFile>& out) override {
    // Modes that ask for writing pass; the protection shows only at Write or TruncateHere.
    if (open_mode::AccessOf(openMode) > open_mode::kReadWrite) return dos_error::kInvalidAccessCode;
    bool parentMissing = false;
    const archive::Node* node = tree_->Find(path, &parentMissing);
    if (!node) return parentMissing ? dos_error::kPathNotFound : dos_error::kFileNotFound;
    // Folders, the root included, have member -1, which must not reach the index below.
    if (node->member < 0) return dos_error::kAccessDenied;
    const archive::Member& member = tree_->contents().members[static_cast<size_t>(node->member)];
    if (!member.data) return dos_error::kAccessDenied;  // not read
    out = std::make_unique<ArchiveFile>(member.data, node->entry);
    return dos_error::kNone;
  }
  DosResult Create(const std::string&, uint8_t, std::unique_ptr<OpenFile>&) override {
    return kProtected;
  }
  DosResult Remove(const std::string&) override { return kProtected; }
  DosResult Rename(const std::string&, const std::string&) override { return kProtected; }
  DosResult SetAttributes(const std::string&, uint8_t) override { return kProtected; }
  DosResult MakeDirectory(const std::string&) override { return kProtected; }
  DosResult RemoveDirectory(const std::string&) override { return kProtected; }
  DosResult FreeSpace(DiskSpace& out) override {
    // 32768 / 512 gives 64 sectors to a cluster.
    out.sectorsPerCluster = kCluster / 512;
    out.bytesPerSector = 512;
    out.totalClusters = clusters_;
    out.freeClusters = 0;
    return dos_error::kNone;
  }
  bool IsRemote() const override { return options_.remote; }
  bool IsSubst() const override { return options_.subst; }
  bool IsWriteProtected() const override { return true; }
  // Gives the layer name of a file, and an empty string for a folder or a path not found.
  std::string MemberOf(const std::string& path) override {
    const archive::Node* node = tree_->Find(path);
    return node && node->member >= 0 ? node->layer : std::string();
  }

 private:
  static constexpr uint32_t kCluster = 32768;
  std::shared_ptr<const archive::Tree> tree_;
  ArchiveDriveOptions options_;
  uint16_t clusters_ = 0;
};

}  // namespace

std::unique_ptr<Drive> MakeArchiveDrive(std::shared_ptr<const archive::Tree> tree,
                                        const ArchiveDriveOptions& options) {
  return std::make_unique<ArchiveDrive>(std::move(tree), options);
}

}  // namespace machine
