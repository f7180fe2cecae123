#include "window/win32/logo_picture.h"

#include "window/logo_contrast.h"
#include "window/win32/resource_ids.h"

#include <cstdint>

namespace monitor {

namespace {

constexpr int kLogoWidth = 224;
constexpr int kLogoHeight = 46;

// Start-up time: a bitmap that the system loads as it stands, in place of a PNG that GDI+ would
// decode, keeps the window's start within reach of a plain dialog's (docs/performance.md).
HBITMAP loadPicture(int resource) {
  const auto picture =
      static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resource),
                                      IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  DIBSECTION section{};
  if (picture == nullptr || GetObjectW(picture, sizeof section, &section) != sizeof section ||
      section.dsBm.bmBitsPixel != 32)
    return picture;
  // AlphaBlend wants each colour already multiplied by its alpha.
  auto *pixel = static_cast<std::uint8_t *>(section.dsBm.bmBits);
  const long count = static_cast<long>(section.dsBm.bmWidth) * std::labs(section.dsBm.bmHeight);
  for (long i = 0; i < count; ++i, pixel += 4)
    for (int channel = 0; channel < 3; ++channel)
      pixel[channel] = static_cast<std::uint8_t>(pixel[channel] * pixel[3] / 255);
  return picture;
}

Rgb rgbOf(COLORREF colour) {
  return {GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0};
}

} // namespace

LogoPicture::~LogoPicture() {
  for (const HBITMAP picture : pictures_)
    if (picture != nullptr)
      DeleteObject(picture);
}

void LogoPicture::draw(HDC target, const RECT &box, UINT dpi) {
  FillRect(target, &box, GetSysColorBrush(COLOR_BTNFACE));
  const bool dark = wantsLightLettering(rgbOf(GetSysColor(COLOR_BTNFACE)));
  const bool large = dpi >= 144;
  const std::size_t which = (dark ? 2 : 0) + (large ? 1 : 0);
  if (pictures_[which] == nullptr)
    pictures_[which] = loadPicture(QX40_LOGO + static_cast<int>(which));
  BITMAP size{};
  if (pictures_[which] == nullptr || GetObjectW(pictures_[which], sizeof size, &size) == 0)
    return;
  const HDC source = CreateCompatibleDC(target);
  const HGDIOBJ before = SelectObject(source, pictures_[which]);
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  SetStretchBltMode(target, HALFTONE);
  AlphaBlend(target, box.left, box.top, MulDiv(kLogoWidth, static_cast<int>(dpi), 96),
             MulDiv(kLogoHeight, static_cast<int>(dpi), 96), source, 0, 0, size.bmWidth,
             size.bmHeight, blend);
  SelectObject(source, before);
  DeleteDC(source);
}

} // namespace monitor
