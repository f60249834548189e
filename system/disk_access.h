#pragma once
// Sector access below DOS: the BIOS disk service with two tries, the primary
// AT controller's ports, and the hard-disk probes of the start-up.
#include <array>
#include <cstdint>

namespace kestrum {

inline std::array<uint8_t, 528> SectorBuffer{};
inline bool DiskOpOK = false;
inline bool UseDirectIDE = false;
inline std::array<bool, 2> DirectIDE{true, true};  // disks 80h and 81h
inline std::array<bool, 2> BiosOnlyDisk{};
inline std::array<bool, 2> DirectBootOK{};
inline uint8_t HardDiskCount = 1;
inline bool ActivePartitionFound = false;

void ResetDisk(uint8_t drive);
void BiosSectorIO(char op, uint8_t drive, uint8_t head, uint16_t cylinder, uint8_t sector,
                  uint8_t count);
void DirectSectorIO(char op, uint8_t drive, uint8_t head, uint16_t cylinder, uint8_t sector,
                    uint8_t count);
void SectorIO(char op, uint8_t drive, uint8_t head, uint16_t cylinder, uint8_t sector,
              uint8_t count);
void ProbeHardDisk(uint8_t drive);
void FindActivePartition(uint8_t drive);
bool HasBootSignature();

void ResetDiskAccessState();

}  // namespace kestrum
