#pragma once
// DOS error codes as INT 21h returns them in AX with carry set.
#include <cstdint>

namespace machine {

using DosResult = uint16_t;  // 0: success

namespace dos_error {
inline constexpr DosResult kNone = 0;
inline constexpr DosResult kInvalidFunction = 1;
inline constexpr DosResult kFileNotFound = 2;
inline constexpr DosResult kPathNotFound = 3;
inline constexpr DosResult kTooManyOpenFiles = 4;
inline constexpr DosResult kAccessDenied = 5;
inline constexpr DosResult kInvalidHandle = 6;
inline constexpr DosResult kInsufficientMemory = 8;
inline constexpr DosResult kInvalidAccessCode = 12;
inline constexpr DosResult kInvalidData = 13;
inline constexpr DosResult kInvalidDrive = 15;
inline constexpr DosResult kCurrentDirectory = 16;  // attempt to remove the current directory
inline constexpr DosResult kNotSameDevice = 17;
inline constexpr DosResult kNoMoreFiles = 18;
// Critical errors (INT 24h codes 0..12 plus 19): a runtime maps code c to 150 + (c - 19).
inline constexpr DosResult kWriteProtect = 19;
inline constexpr DosResult kUnknownUnit = 20;
inline constexpr DosResult kDriveNotReady = 21;
inline constexpr DosResult kUnknownCommand = 22;
inline constexpr DosResult kCrcError = 23;
inline constexpr DosResult kBadRequestLength = 24;
inline constexpr DosResult kSeekError = 25;
inline constexpr DosResult kUnknownMedia = 26;
inline constexpr DosResult kSectorNotFound = 27;
inline constexpr DosResult kWriteFault = 29;
inline constexpr DosResult kReadFault = 30;
inline constexpr DosResult kGeneralFailure = 31;
inline constexpr DosResult kSharingViolation = 32;
inline constexpr DosResult kFileExists = 80;

inline constexpr bool IsCritical(DosResult r) {
  return r >= kWriteProtect && r <= kGeneralFailure;
}
}  // namespace dos_error

}  // namespace machine
