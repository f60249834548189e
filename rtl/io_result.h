#pragma once
// The pending input/output result of the program's file and directory
// operations. A failing operation records its code unless one is already
// pending; the program reads it once, which clears it, and acts on the code.
#include <cstdint>

namespace kestrum::rtl {

// Codes as the program sees them: DOS codes as they are (2, 3, 5, 18, ...),
// except that a disk that filled up during a write gives 101, and the
// critical errors 19 to 31 give 150 to 162.
namespace io_code {
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kNoMoreFiles = 18;
inline constexpr uint16_t kDiskReadError = 100;
inline constexpr uint16_t kDiskFull = 101;
inline constexpr uint16_t kFileNotOpen = 103;
inline constexpr uint16_t kWriteProtected = 150;
inline constexpr uint16_t kCriticalFirst = 150;
inline constexpr uint16_t kCriticalLast = 162;
}  // namespace io_code

// Reads the pending result and clears it.
uint16_t IoResult();
// Records a result; 0 is ignored, and an earlier pending code is kept.
void SetIoResult(uint16_t code);
// Maps a DOS error code to the program's code.
uint16_t FromDosError(uint16_t dosError);

}  // namespace kestrum::rtl
