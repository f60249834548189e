// Seam: the input script and the terminal come with the presenter work.
#include "machine/input/input_hub.h"

#include "machine/core/host_error.h"
#include "machine/core/machine.h"

namespace machine {

struct InputHub::Impl {};

InputHub::InputHub(Machine&) : impl_(std::make_unique<Impl>()) {}
InputHub::~InputHub() = default;
void InputHub::Poll() {}
void InputHub::WaitForEvent() {
  throw HostError(host_status::kIoError, "the program waits for a key and no input is available");
}

}  // namespace machine
