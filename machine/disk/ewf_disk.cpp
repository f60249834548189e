// The EnCase (E01) adapter: libewf.
#include <libewf.h>

#include "machine/disk/virtual_disk.h"

namespace machine::virtual_disk {

namespace {

std::string Message(libewf_error_t*& error) {
  char text[512] = "unreadable";
  if (error) {
    libewf_error_sprint(error, text, sizeof text);
    libewf_error_free(&error);
  }
  return text;
}

class EwfSource final : public DiskSource {
 public:
  ~EwfSource() override {
    if (!handle_) return;
    libewf_handle_close(handle_, nullptr);
    libewf_handle_free(&handle_, nullptr);
  }
  uint64_t SizeBytes() const override { return size_; }
  bool ReadAt(uint64_t offset, uint8_t* out, size_t bytes) override {
    libewf_error_t* error = nullptr;
    const ssize_t n =
        libewf_handle_read_random(handle_, out, bytes, static_cast<off64_t>(offset), &error);
    if (error) libewf_error_free(&error);
    return n == static_cast<ssize_t>(bytes);
  }

  void Open(const VirtualDiskFile& file) {
    libewf_error_t* error = nullptr;
    char** names = nullptr;
    int count = 0;
    char* single[] = {const_cast<char*>(file.path.c_str())};
    // The segments (.E01, .E02, ...) are found beside the first, in its folder.
    const bool globbed =
        !file.folder.empty() && libewf_glob(file.path.c_str(), file.path.size(),
                                            LIBEWF_FORMAT_UNKNOWN, &names, &count, &error) == 1;
    if (error) libewf_error_free(&error);
    if (!globbed) {
      names = single;
      count = 1;
    }
    const bool opened = libewf_handle_initialize(&handle_, &error) == 1 &&
                        libewf_handle_open(handle_, names, count, LIBEWF_OPEN_READ, &error) == 1;
    if (globbed) libewf_glob_free(names, count, nullptr);
    if (!opened) Refuse(file, Message(error));
    size64_t size = 0;
    if (libewf_handle_get_media_size(handle_, &size, &error) != 1) Refuse(file, Message(error));
    size_ = size;
  }

 private:
  libewf_handle_t* handle_ = nullptr;
  uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<DiskSource> OpenEwf(const VirtualDiskFile& file) {
  auto source = std::make_unique<EwfSource>();
  source->Open(file);
  return source;
}

}  // namespace machine::virtual_disk

// libewf (20140813) keeps chunk buffers that closing and freeing its handle
// do not give back; under the leak checker of a sanitizer build that is the
// library's leak, not ours, and it is not reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libewf.so\n";
}
