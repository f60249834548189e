#pragma once
// The mouse driver draws its pointer into video memory: a direct write while
// it shows hides it first and shows it again afterwards.
#include "ui/kit_calls.h"

namespace kestrum {

class PointerHidden {
 public:
  PointerHidden() : hid_(MousePresent() && PointerShown()) {
    if (hid_) HidePointer();
  }
  ~PointerHidden() {
    if (hid_) ShowPointer();
  }
  PointerHidden(const PointerHidden&) = delete;
  PointerHidden& operator=(const PointerHidden&) = delete;

 private:
  bool hid_;
};

}  // namespace kestrum
