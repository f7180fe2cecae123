#pragma once

#include <array>
#include <windows.h>

namespace monitor {

// The logo pictures built into the program as 32-bit bitmaps with alpha, each loaded when first
// drawn and blended onto the window colour.
class LogoPicture {
public:
  LogoPicture() = default;
  ~LogoPicture();
  LogoPicture(const LogoPicture &) = delete;
  LogoPicture &operator=(const LogoPicture &) = delete;

  // Fills `box` with the button face colour and draws on it, from the top-left corner and at
  // the logo's own size scaled by `dpi`, the logo that reads on that colour: light lettering on
  // a dark face. From 144 DPI up the picture drawn is the 2x one.
  void draw(HDC target, const RECT &box, UINT dpi);

private:
  // Light, light 2x, dark, dark 2x, in the order of the resource numbers.
  std::array<HBITMAP, 4> pictures_{};
};

} // namespace monitor
