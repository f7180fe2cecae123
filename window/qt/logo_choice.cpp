#include "window/qt/logo_choice.h"

#include "window/logo_contrast.h"

#include <QEvent>
#include <QLabel>
#include <QObject>

namespace monitor {

namespace {

Rgb rgbOf(const QColor &colour) {
  const QColor rgb = colour.toRgb();
  return {rgb.redF(), rgb.greenF(), rgb.blueF()};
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
  return contrastRatio(rgbOf(first), rgbOf(second));
}

QString logoFile(const QColor &window) {
  return wantsLightLettering(rgbOf(window)) ? QStringLiteral(":/qx40/logo-dark.png")
                                            : QStringLiteral(":/qx40/logo.png");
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
