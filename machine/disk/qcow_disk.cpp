// The qcow and qcow2 adapter: libqcow.
#include <libqcow.h>

#include <vector>

#include "machine/disk/virtual_disk.h"

namespace machine::virtual_disk {

namespace {

// Counts the named file too: at depth 7 the eighth file is open, and if it names another, 7 + 1 >=
// 8 refuses it. This also ends a chain that leads back to itself.
constexpr int kMostBackingFiles = 8;

// Frees the error and leaves the caller's pointer null, ready for the next call. Without an error
// object the text stays "unreadable".
std::string Message(libqcow_error_t*& error) {
  char text[512] = "unreadable";
  if (error) {
    libqcow_error_sprint(error, text, sizeof text);
    libqcow_error_free(&error);
  }
  return text;
}

class QcowSource final : public DiskSource {
 public:
  ~QcowSource() override {
    // A child goes before the parent it reads through.
    for (auto it = files_.begin(); it != files_.end(); ++it) {
      libqcow_file_close(*it, nullptr);
      libqcow_file_free(&*it, nullptr);
    }
  }
  uint64_t SizeBytes() const override { return size_; }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t bytes) override {
    libqcow_error_t* error = nullptr;
    // Only the top file is asked; libqcow fetches what it lacks from the parents linked in Open.
    const ssize_t n = libqcow_file_read_buffer_at_offset(files_.front(), out, bytes,
                                                         static_cast<off64_t>(offset), &error);
    if (error) libqcow_error_free(&error);
    // A short read counts as a failure, just as -1 does.
    return n == static_cast<ssize_t>(bytes);
  }

  // Opens `path`, and the backing files of an overlay one after another.
  void Open(const VirtualDiskFile& file) {
    std::string path = file.path;
    for (int depth = 0;; ++depth) {
      libqcow_file_t* handle = nullptr;
      libqcow_error_t* error = nullptr;
      if (libqcow_file_initialize(&handle, &error) != 1) Refuse(file, Message(error));
      if (libqcow_file_open(handle, path.c_str(), LIBQCOW_OPEN_READ, &error) != 1) {
        // The handle is not in files_ yet, so it must be freed here. The code below relies on
        // Refuse not returning.
        libqcow_file_free(&handle, nullptr);
        Refuse(file, path == file.path ? Message(error)
                                       : "its backing file " + path + ": " + Message(error));
      }
      // files_.back() is the overlay that named this file, so each file becomes the parent of the
      // one opened before it.
      if (!files_.empty() && libqcow_file_set_parent_file(files_.back(), handle, &error) != 1) {
        libqcow_file_close(handle, nullptr);
        libqcow_file_free(&handle, nullptr);
        Refuse(file, Message(error));
      }
      // From here the destructor closes the handle, and later refusals need no cleanup of their
      // own.
      files_.push_back(handle);
      uint32_t encryption = LIBQCOW_ENCRYPTION_METHOD_NONE;
      if (libqcow_file_get_encryption_method(handle, &encryption, &error) == 1 &&
          encryption != LIBQCOW_ENCRYPTION_METHOD_NONE) {
        Refuse(file, "encrypted: not scanned");
      }
      if (error) libqcow_error_free(&error);
      // The disk is as large as the top overlay says; the size of a backing file may differ.
      if (depth == 0) {
        size64_t size = 0;
        if (libqcow_file_get_media_size(handle, &size, &error) != 1) Refuse(file, Message(error));
        size_ = size;
      }
      size_t length = 0;
      std::string backing;
      // The length includes the closing NUL, so 1 means an empty name.
      if (libqcow_file_get_utf8_backing_filename_size(handle, &length, &error) == 1 && length > 1) {
        std::vector<uint8_t> name(length);
        if (libqcow_file_get_utf8_backing_filename(handle, name.data(), length, &error) == 1) {
          backing.assign(reinterpret_cast<const char*>(name.data()));
        }
      }
      if (error) libqcow_error_free(&error);
      if (backing.empty()) return;
      if (depth + 1 >= kMostBackingFiles) Refuse(file, "its chain of backing files is too long");
      const std::optional<std::string> found = Companion(file, backing);
      if (!found) {
        Refuse(file, "an overlay whose backing file " + backing + " is missing" +
                         (file.folder.empty() ? "" : " from " + file.folder));
      }
      path = *found;
    }
  }

 private:
  std::vector<libqcow_file_t*> files_;
  uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<DiskSource> OpenQcow(const VirtualDiskFile& file) {
  auto source = std::make_unique<QcowSource>();
  // The source exists before Open runs, so an exception half-way through the chain still closes
  // the files opened so far.
  source->Open(file);
  return source;
}

}  // namespace machine::virtual_disk
