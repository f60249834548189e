/*
 * Computes a file's size and SHA-256 through one shared loop that reads up to 64 KiB at a time.
 * One entry point opens and closes the file itself; the other borrows a handle that is already
 * open. A failed read yields no digest, never one of part of the file.
 */
#include "machine/integration/file_digest.h"

#include <nettle/sha2.h>

#include <array>
#include <memory>

#include "machine/dos/drive.h"

namespace machine {

namespace {

std::string Hex(const uint8_t* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
  }
  return out;
}

// Reads `file` from its position to its end.
std::optional<FileDigest> DigestOfRest(OpenFile& file) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  std::array<uint8_t, 65536> buffer{};
  FileDigest digest;
  bool whole = true;
  for (;;) {
    uint32_t actual = 0;
    if (file.Read(buffer.data(), buffer.size(), actual) != dos_error::kNone) {
      whole = false;
      break;
    }
    // A successful read of zero bytes marks the end, so an empty file still gets a digest, with
    // size 0.
    if (actual == 0) break;
    sha256_update(&ctx, actual, buffer.data());
    digest.size += actual;
  }
  if (!whole) return std::nullopt;
  std::array<uint8_t, SHA256_DIGEST_SIZE> out{};
  sha256_digest(&ctx, out.size(), out.data());
  digest.sha256 = Hex(out.data(), out.size());
  return digest;
}

}  // namespace

std::optional<FileDigest> DigestOf(Drive& drive, const std::string& path) {
  std::unique_ptr<OpenFile> file;
  if (drive.Underlying().Open(path, open_mode::kRead, file) != dos_error::kNone || !file) {
    return std::nullopt;
  }
  std::optional<FileDigest> digest = DigestOfRest(*file);
  file->Close();
  return digest;
}

std::optional<FileDigest> DigestOfOpen(OpenFile& file) {
  // Saved first, because the seek and the reads move the position the handle's owner relies on;
  // the seek back runs even when reading failed.
  const uint32_t was = file.Position();
  uint32_t at = 0;
  if (file.Seek(0, SeekOrigin::kStart, at) != dos_error::kNone) return std::nullopt;
  std::optional<FileDigest> digest = DigestOfRest(file);
  file.Seek(was, SeekOrigin::kStart, at);
  return digest;
}

}  // namespace machine
