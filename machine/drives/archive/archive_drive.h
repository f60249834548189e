#pragma once
// An archive's members as a write-protected DOS drive: it reads as any drive
// does, and every change meets a write-protected disk. With `remote` it is a
// network drive to DOS, as a CD-ROM under DOS's CD-ROM extension is.
#include <memory>

#include "machine/dos/drive.h"
#include "machine/drives/archive/archive_tree.h"

namespace machine {

struct ArchiveDriveOptions {
  bool remote = false;
  bool subst = false;
};

std::unique_ptr<Drive> MakeArchiveDrive(std::shared_ptr<const archive::Tree> tree,
                                        const ArchiveDriveOptions& options);

}  // namespace machine
