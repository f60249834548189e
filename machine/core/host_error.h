#pragma once
// An error of the machine layer itself. The launcher prints the message on
// standard error and exits with the status (sysexits.h values, never 0-2).
#include <stdexcept>
#include <string>

namespace machine {

namespace host_status {
inline constexpr int kUsage = 64;      // wrong host option or setting
inline constexpr int kDataError = 65;  // an image that cannot be used
inline constexpr int kNoInput = 66;    // a drive path that does not exist
inline constexpr int kSoftware = 70;   // internal error
inline constexpr int kIoError = 74;    // the input script ran out while the program waits
}  // namespace host_status

class HostError : public std::runtime_error {
 public:
  HostError(int status, const std::string& message)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace machine
