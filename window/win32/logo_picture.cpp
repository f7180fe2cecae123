#include "window/win32/logo_picture.h"

#include "window/logo_contrast.h"
#include "window/win32/resource_ids.h"

#include <gdiplus.h>
#include <shlwapi.h>

namespace monitor {

namespace {

constexpr int kLogoWidth = 224;
constexpr int kLogoHeight = 46;

Gdiplus::GpBitmap *loadPicture(int resource) {
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(resource), MAKEINTRESOURCEW(10));
  if (found == nullptr)
    return nullptr;
  const auto *bytes = static_cast<const BYTE *>(LockResource(LoadResource(nullptr, found)));
  IStream *stream = SHCreateMemStream(bytes, SizeofResource(nullptr, found));
  if (stream == nullptr)
    return nullptr;
  Gdiplus::GpBitmap *bitmap = nullptr;
  Gdiplus::DllExports::GdipCreateBitmapFromStream(stream, &bitmap);
  // The decoded bitmap no longer needs its stream once cloned.
  Gdiplus::GpBitmap *copy = nullptr;
  if (bitmap != nullptr) {
    UINT width = 0;
    UINT height = 0;
    Gdiplus::DllExports::GdipGetImageWidth(bitmap, &width);
    Gdiplus::DllExports::GdipGetImageHeight(bitmap, &height);
    Gdiplus::DllExports::GdipCloneBitmapAreaI(0, 0, static_cast<INT>(width),
                                              static_cast<INT>(height), PixelFormat32bppARGB,
                                              bitmap, &copy);
    Gdiplus::DllExports::GdipDisposeImage(bitmap);
  }
  stream->Release();
  return copy;
}

Rgb rgbOf(COLORREF colour) {
  return {GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0};
}

} // namespace

LogoPicture::LogoPicture() {
  const Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&gdiplus_, &input, nullptr);
  const int resources[] = {QX40_LOGO, QX40_LOGO_2X, QX40_LOGO_DARK, QX40_LOGO_DARK_2X};
  for (std::size_t i = 0; i < images_.size(); ++i)
    images_[i] = loadPicture(resources[i]);
}

LogoPicture::~LogoPicture() {
  for (void *image : images_)
    if (image != nullptr)
      Gdiplus::DllExports::GdipDisposeImage(static_cast<Gdiplus::GpImage *>(image));
  Gdiplus::GdiplusShutdown(gdiplus_);
}

void LogoPicture::draw(HDC target, const RECT &box, UINT dpi) const {
  FillRect(target, &box, GetSysColorBrush(COLOR_BTNFACE));
  const bool dark = wantsLightLettering(rgbOf(GetSysColor(COLOR_BTNFACE)));
  const bool large = dpi >= 144;
  auto *image = static_cast<Gdiplus::GpImage *>(images_[(dark ? 2 : 0) + (large ? 1 : 0)]);
  if (image == nullptr)
    return;
  Gdiplus::GpGraphics *graphics = nullptr;
  if (Gdiplus::DllExports::GdipCreateFromHDC(target, &graphics) != Gdiplus::Ok)
    return;
  Gdiplus::DllExports::GdipSetInterpolationMode(graphics,
                                                Gdiplus::InterpolationModeHighQualityBicubic);
  Gdiplus::DllExports::GdipDrawImageRectI(graphics, image, box.left, box.top,
                                          MulDiv(kLogoWidth, static_cast<int>(dpi), 96),
                                          MulDiv(kLogoHeight, static_cast<int>(dpi), 96));
  Gdiplus::DllExports::GdipDeleteGraphics(graphics);
}

} // namespace monitor
