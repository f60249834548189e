// free.X, leak.X and fail.X as a decorator around any drive.
#include "machine/drives/drive_policy.h"

#include <algorithm>

#include "machine/dos/disk_space.h"
#include "machine/dos/forwarding.h"

namespace machine {

namespace {

// What the settings ask of one drive, and the budget's running state.
struct Policy {
  bool budgeted = false;
  int64_t budget = 0;  // free.X: bytes left
  int64_t initialBudget = 0;
  uint32_t leakPerOpen = 0;  // leak.X
  int64_t leaked = 0;
  DosResult createError = dos_error::kNone;  // fail.X as a DOS critical error
};

// A file on a budgeted drive: every change of its size is booked.
class BudgetFile final : public ForwardingFile {
 public:
  BudgetFile(std::unique_ptr<OpenFile> inner, std::shared_ptr<Policy> policy)
      : ForwardingFile(std::move(inner)), policy_(std::move(policy)) {}

  DosResult Write(const uint8_t* buffer, uint32_t count, uint32_t& actual) override {
    actual = 0;
    const int64_t pos = inner().Position();
    const int64_t size = inner().Size();
    const int64_t growth = std::max<int64_t>(0, pos + count - size);
    uint32_t fits = count;
    if (growth > policy_->budget) {
      // What overwrites the file's own bytes, and what the budget still covers.
      fits = static_cast<uint32_t>(
          std::clamp<int64_t>(size + policy_->budget - pos, 0, int64_t{count}));
    }
    if (fits == 0) return dos_error::kNone;  // a full disk: nothing written, no error
    const DosResult r = inner().Write(buffer, fits, actual);
    Book(size);
    return r;
  }
  DosResult TruncateHere() override {
    const int64_t size = inner().Size();
    if (inner().Position() - size > policy_->budget) return dos_error::kAccessDenied;
    const DosResult r = inner().TruncateHere();
    Book(size);
    return r;
  }

 private:
  void Book(int64_t sizeBefore) { policy_->budget -= int64_t{inner().Size()} - sizeBefore; }

  std::shared_ptr<Policy> policy_;
};

class PolicyDrive final : public ForwardingDrive {
 public:
  PolicyDrive(std::unique_ptr<Drive> inner, std::shared_ptr<Policy> policy)
      : ForwardingDrive(std::move(inner)), policy_(std::move(policy)) {}

  DosResult Open(const std::string& path, uint8_t openMode,
                 std::unique_ptr<OpenFile>& out) override {
    const DosResult r = inner().Open(path, openMode, out);
    if (r == dos_error::kNone) Opened(out);
    return r;
  }
  DosResult Create(const std::string& path, uint8_t attributes,
                   std::unique_ptr<OpenFile>& out) override {
    if (policy_->createError != dos_error::kNone) return policy_->createError;
    const int64_t oldSize = SizeOf(path);  // a create truncates: its bytes come back
    const DosResult r = inner().Create(path, attributes, out);
    if (r == dos_error::kNone) {
      policy_->budget += oldSize;
      Opened(out);
    }
    return r;
  }
  DosResult Remove(const std::string& path) override {
    const int64_t oldSize = SizeOf(path);
    const DosResult r = inner().Remove(path);
    if (r == dos_error::kNone) policy_->budget += oldSize;
    return r;
  }
  DosResult FreeSpace(DiskSpace& out) override {
    if (policy_->budgeted) {
      const int64_t total = std::max(policy_->initialBudget, policy_->budget);
      out = DiskSpaceFromBytes(policy_->budget - policy_->leaked, total);
      return dos_error::kNone;
    }
    const DosResult r = inner().FreeSpace(out);
    if (r != dos_error::kNone || policy_->leaked == 0) return r;
    // Whole clusters go, so even a leak of one byte shows.
    const int64_t clusterBytes = int64_t{out.sectorsPerCluster} * out.bytesPerSector;
    if (clusterBytes <= 0) return r;
    const int64_t lost = (policy_->leaked + clusterBytes - 1) / clusterBytes;
    out.freeClusters = static_cast<uint16_t>(std::max<int64_t>(0, out.freeClusters - lost));
    return r;
  }

 private:
  int64_t SizeOf(const std::string& path) {
    DirEntry entry;
    if (!policy_->budgeted || inner().Lookup(path, entry) != dos_error::kNone) return 0;
    return (entry.attr & attr::kDirectory) ? 0 : int64_t{entry.size};
  }
  void Opened(std::unique_ptr<OpenFile>& file) {
    policy_->leaked += policy_->leakPerOpen;
    if (policy_->budgeted && file) file = std::make_unique<BudgetFile>(std::move(file), policy_);
  }

  std::shared_ptr<Policy> policy_;
};

}  // namespace

std::unique_ptr<Drive> ApplyDrivePolicy(std::unique_ptr<Drive> drive,
                                        const DrivePolicySettings& settings) {
  if (!drive) return drive;
  auto policy = std::make_shared<Policy>();
  if (settings.freeBytes) {
    policy->budgeted = true;
    policy->budget = policy->initialBudget = std::max<int64_t>(0, *settings.freeBytes);
  }
  policy->leakPerOpen = settings.leakBytes;
  // fail.X holds the program's code 150 + (c - 19); the drive fails with c.
  if (const uint16_t code = settings.failCode; code >= 150 && code <= 162)
    policy->createError = static_cast<DosResult>(code - 150 + dos_error::kWriteProtect);
  if (!policy->budgeted && policy->leakPerOpen == 0 && policy->createError == dos_error::kNone)
    return drive;
  const std::string currentDirectory = drive->currentDirectory;
  auto wrapped = std::make_unique<PolicyDrive>(std::move(drive), std::move(policy));
  wrapped->currentDirectory = currentDirectory;
  return wrapped;
}

}  // namespace machine
