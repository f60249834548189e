#pragma once
// What conventional memory holds when the program starts, beyond the BIOS
// data area: the settings `memory_image` (a host file loaded from 0000:0000)
// and `resident_pattern` (the code pattern of a resident virus, placed below
// 192 KB where the program searches for it).
#include <array>
#include <cstdint>

namespace machine {

class Machine;

// Where `resident_pattern` puts the pattern.
inline constexpr uint16_t kResidentPatternSegment = 0x1F00;
inline constexpr uint16_t kResidentPatternOffset = 0x0123;

// The five bytes of the resident virus's code pattern, unmasked, as they
// stand in memory when that virus is resident. A build value.
std::array<uint8_t, 5> ResidentPatternBytes();

// Applies both settings to the machine's memory. Throws HostError: 66 when the
// memory image cannot be read, 65 when it is larger than conventional memory.
void PrepareConventionalMemory(Machine& machine);

}  // namespace machine
