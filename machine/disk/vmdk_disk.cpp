// The VMDK adapter (sparse, stream-optimized, split): libvmdk.
#include <libvmdk.h>

#include <vector>

#include "machine/disk/virtual_disk.h"

namespace machine::virtual_disk {

namespace {

// The image itself counts towards this limit, which also stops parents that refer to each other in
// a circle.
constexpr int kMostParents = 8;

// Frees the error and leaves the caller's pointer null, so the same variable can be handed to the
// next library call.
std::string Message(libvmdk_error_t*& error) {
  char text[512] = "unreadable";
  if (error) {
    libvmdk_error_sprint(error, text, sizeof text);
    libvmdk_error_free(&error);
  }
  return text;
}

class VmdkSource final : public DiskSource {
 public:
  ~VmdkSource() override {
    // A child goes before the parent it reads through.
    for (auto it = handles_.begin(); it != handles_.end(); ++it) {
      libvmdk_handle_close(*it, nullptr);
      libvmdk_handle_free(&*it, nullptr);
    }
  }
  uint64_t SizeBytes() const override { return size_; }
  // The first handle is the image; data it lacks comes through the parent links set in Open.
  // Anything but the full byte count is reported as failure.
  bool ReadAt(uint64_t offset, uint8_t* out, size_t bytes) override {
    libvmdk_error_t* error = nullptr;
    const ssize_t n = libvmdk_handle_read_buffer_at_offset(handles_.front(), out, bytes,
                                                           static_cast<off64_t>(offset), &error);
    if (error) libvmdk_error_free(&error);
    return n == static_cast<ssize_t>(bytes);
  }

  void Open(const VirtualDiskFile& file) {
    // Its extents are files of their own, found by name: only in a host folder.
    if (file.folder.empty()) Refuse(file, "a VMDK disk is opened only from a host folder");
    std::string path = file.path;
    for (int depth = 0;; ++depth) {
      libvmdk_handle_t* handle = nullptr;
      libvmdk_error_t* error = nullptr;
      if (libvmdk_handle_initialize(&handle, &error) != 1) Refuse(file, Message(error));
      // Stored before it is opened, so that each refusal below leaves the cleanup to the
      // destructor.
      handles_.push_back(handle);
      if (libvmdk_handle_open(handle, path.c_str(), LIBVMDK_OPEN_READ, &error) != 1) {
        Refuse(file, (depth == 0 ? "" : "its parent " + path + ": ") + Message(error));
      }
      int extents = 0;
      if (libvmdk_handle_get_number_of_extents(handle, &extents, &error) != 1) {
        Refuse(file, Message(error));
      }
      // Each extent name is checked before the library opens any extent of this handle, so a
      // missing one is refused by name.
      for (int i = 0; i < extents; ++i) {
        libvmdk_extent_descriptor_t* extent = nullptr;
        if (libvmdk_handle_get_extent_descriptor(handle, i, &extent, &error) != 1) {
          Refuse(file, Message(error));
        }
        size_t length = 0;
        std::string name;
        // The length includes the terminating zero, so 1 means an empty name. A name that cannot
        // be read stays empty too, and Companion then rejects it.
        if (libvmdk_extent_descriptor_get_utf8_filename_size(extent, &length, &error) == 1 &&
            length > 1) {
          std::vector<uint8_t> text(length);
          if (libvmdk_extent_descriptor_get_utf8_filename(extent, text.data(), length, &error) ==
              1) {
            name.assign(reinterpret_cast<const char*>(text.data()));
          }
        }
        // Must come before the check below, because Refuse throws and nothing else owns the
        // descriptor.
        libvmdk_extent_descriptor_free(&extent, nullptr);
        if (error) libvmdk_error_free(&error);
        if (!Companion(file, name)) {
          Refuse(file, "its extent " + (name.empty() ? "(unnamed)" : name) + " is missing from " +
                           file.folder);
        }
      }
      // The folder has to be set before the extents are opened, since that is where the library
      // looks for them.
      if (libvmdk_handle_set_extent_data_files_path(handle, file.folder.c_str(), file.folder.size(),
                                                    &error) != 1 ||
          libvmdk_handle_open_extent_data_files(handle, &error) != 1) {
        Refuse(file, Message(error));
      }
      // The new handle is already last in handles_, so its child is the one before: with the image
      // and its first parent stored, size() - 2 is 0, the image.
      if (depth > 0 &&
          libvmdk_handle_set_parent_handle(handles_[handles_.size() - 2], handle, &error) != 1) {
        Refuse(file, Message(error));
      }
      // Only the image's own size is reported; parents merely supply data.
      if (depth == 0) {
        size64_t size = 0;
        if (libvmdk_handle_get_media_size(handle, &size, &error) != 1) Refuse(file, Message(error));
        size_ = size;
      }
      size_t length = 0;
      std::string parent;
      if (libvmdk_handle_get_utf8_parent_filename_size(handle, &length, &error) == 1 &&
          length > 1) {
        std::vector<uint8_t> text(length);
        if (libvmdk_handle_get_utf8_parent_filename(handle, text.data(), length, &error) == 1) {
          parent.assign(reinterpret_cast<const char*>(text.data()));
        }
      }
      if (error) libvmdk_error_free(&error);
      // No parent name marks the base of the chain, the one way this loop ends without a refusal.
      if (parent.empty()) return;
      // With eight handles open, depth is 7 and a further parent is refused.
      if (depth + 1 >= kMostParents) Refuse(file, "its chain of parent disks is too long");
      const std::optional<std::string> found = Companion(file, parent);
      if (!found) Refuse(file, "its parent " + parent + " is missing from " + file.folder);
      // The next round opens the parent from the image's folder, whatever directory was stored
      // with its name.
      path = *found;
    }
  }

 private:
  std::vector<libvmdk_handle_t*> handles_;
  uint64_t size_ = 0;
};

}  // namespace

// If Open throws, the unique_ptr destroys the source, and its destructor releases the handles
// gathered so far.
std::unique_ptr<DiskSource> OpenVmdk(const VirtualDiskFile& file) {
  auto source = std::make_unique<VmdkSource>();
  source->Open(file);
  return source;
}

}  // namespace machine::virtual_disk
