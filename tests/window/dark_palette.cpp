#include "dark_palette.h"

QPalette darkPalette() {
  // From the button colour Qt derives the shades and, for a dark one, light texts.
  QPalette palette(QColor(0x31, 0x36, 0x3b));
  palette.setColor(QPalette::Base, QColor(0x23, 0x26, 0x29));
  for (const QPalette::ColorRole text :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(text, QColor(0xef, 0xf0, 0xf1));
  palette.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
  return palette;
}
