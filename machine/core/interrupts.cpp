/*
 * Routes port accesses to device handlers kept in a map sorted by first port, with defaults where
 * no handler answers.
 */
#include "machine/core/interrupts.h"

namespace machine {

void Ports::InstallRange(uint16_t first, uint16_t last, Reader reader, Writer writer,
                         WordReader wordReader, WordWriter wordWriter) {
  // A range installed at the same first port replaces the earlier one.
  ranges_[first] = Range{last, std::move(reader), std::move(writer), std::move(wordReader),
                         std::move(wordWriter)};
}

const Ports::Range* Ports::Find(uint16_t port) const {
  // The range starting closest at or below the port is the only one tried, so a range nested in a
  // wider one hides the wider one's ports above it.
  auto it = ranges_.upper_bound(port);
  if (it == ranges_.begin()) return nullptr;
  --it;
  return port <= it->second.last ? &it->second : nullptr;
}

uint8_t Ports::In(uint16_t port) {
  const Range* r = Find(port);
  return r && r->reader ? r->reader(port) : 0xFF;
}

void Ports::Out(uint16_t port, uint8_t value) {
  const Range* r = Find(port);
  if (r && r->writer) r->writer(port, value);
}

uint16_t Ports::InW(uint16_t port) {
  const Range* r = Find(port);
  if (r && r->wordReader) return r->wordReader(port);
  // Each half is looked up by itself, so the two may reach different devices; port FFFFh pairs
  // with port 0.
  return static_cast<uint16_t>(In(port) | (In(static_cast<uint16_t>(port + 1)) << 8));
}

void Ports::OutW(uint16_t port, uint16_t value) {
  const Range* r = Find(port);
  if (r && r->wordWriter) {
    r->wordWriter(port, value);
    return;
  }
  Out(port, static_cast<uint8_t>(value & 0xFF));
  Out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace machine
