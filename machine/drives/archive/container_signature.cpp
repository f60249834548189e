/*
 * Passes a file's first bytes to the machine's format detection and sorts the detected kind into
 * archive, compressed stream, CD image or no container.
 */
#include "machine/drives/archive/container_signature.h"

#include "machine/disk/image_format.h"

namespace machine::archive {

ContainerSignature RecogniseContainer(const uint8_t* head, size_t size) {
  const DetectedFormat format = DetectFormat(head, size, size);
  ContainerSignature out;
  out.format = FormatTag(format.kind);
  switch (format.kind) {
    case FormatKind::kZip:
    case FormatKind::kSevenZip:
    case FormatKind::kRar:
    case FormatKind::kCab:
    case FormatKind::kLha:
    case FormatKind::kTar:
      out.kind = ContainerKind::kArchive;
      break;
    case FormatKind::kGzip:
    case FormatKind::kXz:
    case FormatKind::kBzip2:
      out.kind = ContainerKind::kCompressed;
      break;
    case FormatKind::kIso9660:
      out.kind = ContainerKind::kCdImage;
      break;
    default:
      // The tag was set before the switch, so it is dropped here: kNone comes with an empty
      // format.
      out.format.clear();
      break;
  }
  return out;
}

}  // namespace machine::archive
