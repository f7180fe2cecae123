#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QLabel;

namespace monitor {

// WCAG 2 contrast ratio of two colours: 1 (the same) to 21 (black and white).
double contrastRatio(const QColor &first, const QColor &second);

// The logo for a window of colour `window`: the one with light lettering where light lettering
// reads better than dark would, i.e. where the window contrasts more with white than with black.
QString logoFile(const QColor &window);
// That logo at `devicePixelRatio`: from 1.5 up the file's @2x version, twice as large, so that
// the logo is sharp on high-density screens and keeps its size in logical pixels.
QPixmap logoPixmap(const QColor &window, qreal devicePixelRatio);

// Shows in `logo` the picture for its palette's window colour, now and after each palette
// change (a desktop switching to a dark colour scheme, say).
void showLogoForPalette(QLabel *logo);

} // namespace monitor
