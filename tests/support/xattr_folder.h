#pragma once
// Test support: a temporary folder on a file system that keeps user extended
// attributes. When the folder's own file system has none, a tmpfs is mounted
// over it, or failing that a small ext4 image (both need root); when neither
// can be had, ok() is false and error() says what was tried.
#include <string>

#include "tests/support/test_machine.h"

namespace kestrum::test {

class XattrFolder {
 public:
  // Works on `dir`, which must still be empty and must outlive this object.
  explicit XattrFolder(const TempDir& dir);
  ~XattrFolder();  // unmounts what it mounted
  XattrFolder(const XattrFolder&) = delete;
  XattrFolder& operator=(const XattrFolder&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  bool mounted_ = false;
  std::string error_;
  TempDir image_;  // holds the ext4 image when one is used
};

}  // namespace kestrum::test
