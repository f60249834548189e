#pragma once
// The mouse driver's view (INT 33h): presence, buttons, pointer position in
// text cells, and one event handler. Whether the pointer is shown is the
// kit's to track (Kit::PointerShown): no screen here draws it.
#include <cstdint>
#include <functional>

namespace machine {

namespace mouse_button {
inline constexpr uint8_t kLeft = 1, kRight = 2, kMiddle = 4;
}

class Mouse {
 public:
  // eventMask as INT 33h function 0Ch reports it: bit 0 moved, 1 left pressed,
  // 2 left released, 3 right pressed, 4 right released, 5 middle pressed,
  // 6 middle released. Column and row are 1-based text cells.
  using EventHandler =
      std::function<void(uint16_t eventMask, uint8_t buttons, int column, int row)>;

  explicit Mouse(bool present);  // false: no mouse driver is installed
  bool Present() const { return present_; }
  bool Reset();  // INT 33h function 0: true when a driver is there
  uint8_t Buttons() const { return buttons_; }
  int Column() const { return column_; }
  int Row() const { return row_; }
  void SetEventHandler(EventHandler handler) { handler_ = std::move(handler); }
  void ClearEventHandler() { handler_ = nullptr; }

  // From the input side: the pointer moved, or buttons went down or up.
  void Move(int column, int row);
  void SetButtons(uint8_t buttons);

 private:
  void Notify(uint16_t eventMask);
  bool present_;
  uint8_t buttons_ = 0;
  int column_ = 40, row_ = 13;
  EventHandler handler_;
};

}  // namespace machine
