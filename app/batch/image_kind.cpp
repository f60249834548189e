#include "app/batch/image_kind.h"

#include "machine/drives/image_probe.h"

namespace kestrum::batch {

ImageKind ClassifyImageFile(const std::string& path) {
  const machine::ImageProbe probe = machine::ProbeImageFile(path);
  ImageKind out;
  out.fatPartitions = probe.fatPartitions;
  out.why = probe.why;
  out.size = probe.size;
  switch (probe.kind) {
    case machine::ProbeKind::kDiskette:
      out.kind = ItemKind::kDiskette;
      break;
    case machine::ProbeKind::kPartition:
      out.kind = ItemKind::kPartition;
      break;
    case machine::ProbeKind::kDisk:
      out.kind = ItemKind::kDisk;
      break;
    case machine::ProbeKind::kNotImage: {
      out.kind = ItemKind::kNotImage;
      const machine::FormatKind format = probe.format.kind;
      out.format = machine::FormatTag(format);
      // Anything but a file of no known format, or a blank one, may hold
      // files: a diskette's size alone makes a damaged diskette.
      out.notScanned = format == machine::FormatKind::kUnknown
                           ? machine::IsDisketteSize(probe.size)
                           : format != machine::FormatKind::kBlank;
      break;
    }
    case machine::ProbeKind::kUnreadable:
      out.kind = ItemKind::kUnusable;
      break;
  }
  return out;
}

}  // namespace kestrum::batch
