// The dynamic VHD and VHDX adapter: libvhdi.
#include <libvhdi.h>

#include <vector>

#include "machine/disk/virtual_disk.h"

namespace machine::virtual_disk {

namespace {

// Counts the files of a chain, the image included, and so also ends a chain whose files name each
// other as parent.
constexpr int kMostParents = 8;

// Takes the pointer by reference and frees the error, so the caller's variable is null again for
// the next call; with no error set the text stays "unreadable".
std::string Message(libvhdi_error_t*& error) {
  char text[512] = "unreadable";
  if (error) {
    libvhdi_error_sprint(error, text, sizeof text);
    libvhdi_error_free(&error);
  }
  return text;
}

class VhdiSource final : public DiskSource {
 public:
  ~VhdiSource() override {
    // A child goes before the parent it reads through.
    for (auto it = files_.begin(); it != files_.end(); ++it) {
      libvhdi_file_close(*it, nullptr);
      libvhdi_file_free(&*it, nullptr);
    }
  }
  uint64_t SizeBytes() const override { return size_; }
  // Reads go to the first handle, the image itself, which reaches its parents through the links
  // made in Open. A short read counts as a failure, not as partial data.
  bool ReadAt(uint64_t offset, uint8_t* out, size_t bytes) override {
    libvhdi_error_t* error = nullptr;
    const ssize_t n = libvhdi_file_read_buffer_at_offset(files_.front(), out, bytes,
                                                         static_cast<off64_t>(offset), &error);
    if (error) libvhdi_error_free(&error);
    return n == static_cast<ssize_t>(bytes);
  }

  // Opens `path`, and the parents of a differencing disk one after another.
  void Open(const VirtualDiskFile& file) {
    std::string path = file.path;
    for (int depth = 0;; ++depth) {
      libvhdi_file_t* handle = nullptr;
      libvhdi_error_t* error = nullptr;
      if (libvhdi_file_initialize(&handle, &error) != 1) Refuse(file, Message(error));
      // Until push_back below, the handle is not in files_, so a refusal must free it here first;
      // after that the destructor does it, when the exception unwinds OpenVhdi.
      if (libvhdi_file_open(handle, path.c_str(), LIBVHDI_OPEN_READ, &error) != 1) {
        libvhdi_file_free(&handle, nullptr);
        Refuse(file,
               path == file.path ? Message(error) : "its parent " + path + ": " + Message(error));
      }
      // files_.back() is still the child at this point, so the link has to be made before the new
      // handle is appended.
      if (!files_.empty() && libvhdi_file_set_parent_file(files_.back(), handle, &error) != 1) {
        libvhdi_file_close(handle, nullptr);
        libvhdi_file_free(&handle, nullptr);
        Refuse(file, Message(error));
      }
      files_.push_back(handle);
      // The size comes from the image itself, not from a parent.
      if (depth == 0) {
        size64_t size = 0;
        if (libvhdi_file_get_media_size(handle, &size, &error) != 1) Refuse(file, Message(error));
        size_ = size;
      }
      uint32_t type = 0;
      if (libvhdi_file_get_disk_type(handle, &type, &error) != 1) Refuse(file, Message(error));
      if (type != LIBVHDI_DISK_TYPE_DIFFERENTIAL) return;
      // At depth 7 eight files are open, so a ninth is refused.
      if (depth + 1 >= kMostParents) Refuse(file, "its chain of parent disks is too long");
      size_t length = 0;
      std::string parent;
      if (libvhdi_file_get_utf8_parent_filename_size(handle, &length, &error) == 1 && length > 0) {
        std::vector<uint8_t> name(length);
        if (libvhdi_file_get_utf8_parent_filename(handle, name.data(), length, &error) == 1) {
          parent.assign(reinterpret_cast<const char*>(name.data()));
        }
      }
      // A failed name query is not fatal by itself: parent stays empty, Companion rejects the
      // empty name, and the refusal says "(unnamed)".
      if (error) libvhdi_error_free(&error);
      const std::optional<std::string> found = Companion(file, parent);
      if (!found) {
        Refuse(file, "a differencing disk whose parent " + (parent.empty() ? "(unnamed)" : parent) +
                         " is missing" + (file.folder.empty() ? "" : " from " + file.folder));
      }
      path = *found;
    }
  }

 private:
  std::vector<libvhdi_file_t*> files_;
  uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<DiskSource> OpenVhdi(const VirtualDiskFile& file) {
  auto source = std::make_unique<VhdiSource>();
  source->Open(file);
  return source;
}

}  // namespace machine::virtual_disk
