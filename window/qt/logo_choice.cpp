#include "window/qt/logo_choice.h"

#include <QEvent>
#include <QLabel>
#include <QObject>
#include <algorithm>
#include <cmath>

namespace monitor {

namespace {

double linearChannel(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// WCAG 2 relative luminance of an sRGB colour: 0 for black to 1 for white.
double relativeLuminance(const QColor &colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
         0.0722 * linearChannel(rgb.blueF());
}

void showLogo(QLabel *logo) {
  logo->setPixmap(logoPixmap(logo->palette().color(QPalette::Window), logo->devicePixelRatioF()));
}

// Redraws the logo when its label's palette changes.
class PaletteFollower : public QObject {
public:
  explicit PaletteFollower(QLabel *logo) : QObject(logo), logo_(logo) {}

  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == logo_ && event->type() == QEvent::PaletteChange)
      showLogo(logo_);
    return false;
  }

private:
  QLabel *logo_;
};

} // namespace

double contrastRatio(const QColor &first, const QColor &second) {
  const double a = relativeLuminance(first);
  const double b = relativeLuminance(second);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QString logoFile(const QColor &window) {
  const bool dark = contrastRatio(window, Qt::white) > contrastRatio(window, Qt::black);
  return dark ? QStringLiteral(":/qx40/logo-dark.png") : QStringLiteral(":/qx40/logo.png");
}

QPixmap logoPixmap(const QColor &window, qreal devicePixelRatio) {
  QString file = logoFile(window);
  const int scale = devicePixelRatio >= 1.5 ? 2 : 1;
  if (scale == 2)
    file.replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
  QPixmap pixmap(file);
  pixmap.setDevicePixelRatio(scale);
  return pixmap;
}

void showLogoForPalette(QLabel *logo) {
  showLogo(logo);
  logo->installEventFilter(new PaletteFollower(logo));
}

} // namespace monitor
