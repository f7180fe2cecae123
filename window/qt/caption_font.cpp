#include "window/qt/caption_font.h"

#include <QFontMetrics>

namespace monitor {

namespace {
constexpr int kCaptionPixelSize = 13;
} // namespace

QFont captionFont(const QFont &base, const QString &text, int width) {
  QFont font = base;
  font.setPixelSize(kCaptionPixelSize);
  const int naturalWidth = QFontMetrics(font).horizontalAdvance(text);
  if (naturalWidth <= width)
    return font;
  // Hinting keeps widths from scaling exactly with the stretch, so step down until it fits.
  for (int stretch = width * QFont::Unstretched / naturalWidth; stretch >= QFont::UltraCondensed;
       --stretch) {
    font.setStretch(stretch);
    if (QFontMetrics(font).horizontalAdvance(text) <= width)
      break;
  }
  return font;
}

} // namespace monitor
