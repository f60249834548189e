#pragma once
// An in-memory drive for the DOS layer's tests: directories keep their
// entries in insertion order, files are byte strings, free space is a plain
// number of bytes the test sets.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "machine/dos/drive.h"

namespace kestrum::test {

class FakeDrive : public machine::Drive {
 public:
  struct Node {
    machine::DirEntry entry;
    std::shared_ptr<std::string> data = std::make_shared<std::string>();
    std::vector<std::string> children;  // names, in search order (directories)
  };

  FakeDrive();

  // Test set-up: paths as the DOS layer hands them ("\DIR\NAME.EXT").
  void AddDir(const std::string& path, uint8_t attributes = machine::attr::kDirectory);
  void AddFile(const std::string& path, const std::string& bytes, uint8_t attributes = 0);
  bool Has(const std::string& path) const { return nodes_.count(path) != 0; }
  const std::string& Data(const std::string& path) const { return *nodes_.at(path).data; }
  uint8_t Attr(const std::string& path) const { return nodes_.at(path).entry.attr; }

  int64_t freeBytes = 10'000'000;
  bool remote = false, subst = false, writeProtected = false;
  int opens = 0;

  machine::DosResult List(const std::string& directory,
                          std::shared_ptr<const machine::DirListing>& out) override;
  machine::DosResult Lookup(const std::string& path, machine::DirEntry& out) override;
  machine::DosResult Open(const std::string& path, uint8_t openMode,
                          std::unique_ptr<machine::OpenFile>& out) override;
  machine::DosResult Create(const std::string& path, uint8_t attributes,
                            std::unique_ptr<machine::OpenFile>& out) override;
  machine::DosResult Remove(const std::string& path) override;
  machine::DosResult Rename(const std::string& from, const std::string& to) override;
  machine::DosResult SetAttributes(const std::string& path, uint8_t attributes) override;
  machine::DosResult MakeDirectory(const std::string& path) override;
  machine::DosResult RemoveDirectory(const std::string& path) override;
  machine::DosResult FreeSpace(machine::DiskSpace& out) override;
  bool IsRemote() const override { return remote; }
  bool IsSubst() const override { return subst; }
  bool IsWriteProtected() const override { return writeProtected; }

 private:
  static std::string Parent(const std::string& path);
  static std::string Leaf(const std::string& path);
  void Link(const std::string& path, Node node);
  void Unlink(const std::string& path);

  std::map<std::string, Node> nodes_;
  uint64_t stamp_ = 1;
};

}  // namespace kestrum::test
