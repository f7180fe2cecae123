// The logo reads on light and dark windows alike: each picture's lettering measured from its
// own pixels against the window colour it is meant for, the choice between them, the 2x
// pictures, and the window showing the one that fits its palette, at start-up and after a
// palette change. window.WindowLogoAtDevicePixelRatio2 runs the window cases again at ratio 2.
#include "dark_palette.h"
#include "window/qt/logo_choice.h"
#include "window_fixture.h"

#include <QApplication>
#include <QImage>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// What a program's window gets without a desktop colour scheme: Qt's own light palette.
QColor lightWindow() {
  return QApplication::style()->standardPalette().color(QPalette::Window);
}

QColor darkWindow() {
  return darkPalette().color(QPalette::Window);
}

constexpr double kLeastContrast = 4.5; // WCAG 2, level AA for text
constexpr int kLetteringLeft = 46;     // right of the mark, in 1x pixels

struct Lettering {
  double leastContrast = std::numeric_limits<double>::infinity();
  int coveredPixels = 0;
};

// The lettering between rows `top` and `bottom` (1x pixels): how many of its pixels are at
// least half covered, and the least contrast of their colour with `window`. Their colour is the
// lettering's own (the picture's alpha is not premultiplied); the faint edges, where rounding
// bends the colour, do not count.
Lettering measureLettering(const QImage &picture, int top, int bottom, const QColor &window) {
  const int scale = picture.width() / 224;
  Lettering lettering;
  for (int y = top * scale; y < bottom * scale; ++y) {
    for (int x = kLetteringLeft * scale; x < picture.width(); ++x) {
      const QColor pixel = picture.pixelColor(x, y);
      if (pixel.alpha() < 128)
        continue;
      ++lettering.coveredPixels;
      lettering.leastContrast =
          std::min(lettering.leastContrast, monitor::contrastRatio(pixel, window));
    }
  }
  return lettering;
}

TEST(LogoContrast, TheWcagRatiosOfKnownPairs) {
  EXPECT_NEAR(monitor::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(monitor::contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
  EXPECT_NEAR(monitor::contrastRatio(QColor(0x31, 0x36, 0x3b), QColor(0x31, 0x36, 0x3b)), 1.0,
              1e-9);
  // The lightest grey that still reads on white.
  EXPECT_NEAR(monitor::contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.005);
}

TEST(LogoContrast, EachPictureReadsOnItsWindowAndNotOnTheOther) {
  struct Case {
    const char *picture;
    QColor window;
    bool reads;
  };
  const Case cases[] = {
      {"logo.png", lightWindow(), true},     {"logo@2x.png", lightWindow(), true},
      {"logo-dark.png", darkWindow(), true}, {"logo-dark@2x.png", darkWindow(), true},
      {"logo.png", darkWindow(), false},     {"logo-dark.png", lightWindow(), false},
  };
  for (const Case &c : cases) {
    const QImage picture(QStringLiteral(":/qx40/") + QLatin1String(c.picture));
    ASSERT_FALSE(picture.isNull()) << c.picture;
    const int scale = picture.width() / 224;
    // "QX-40" above row 27, "Monitor" below it.
    for (const auto &[top, bottom] : {std::pair{0, 27}, std::pair{27, 46}}) {
      const Lettering lettering = measureLettering(picture, top, bottom, c.window);
      const auto where = std::string(c.picture) + " on " + c.window.name().toStdString() +
                         ", rows " + std::to_string(top) + " to " + std::to_string(bottom);
      EXPECT_GE(lettering.coveredPixels, 100 * scale * scale) << where;
      EXPECT_EQ(lettering.leastContrast >= kLeastContrast, c.reads)
          << where << ": least contrast " << lettering.leastContrast;
    }
  }
}

TEST(LogoChoice, LightLetteringWhereTheWindowContrastsMoreWithWhite) {
  const std::pair<QColor, const char *> cases[] = {
      {lightWindow(), ":/qx40/logo.png"},
      {QColor(Qt::white), ":/qx40/logo.png"},
      {darkWindow(), ":/qx40/logo-dark.png"},
      {QColor(Qt::black), ":/qx40/logo-dark.png"},
      // Either side of the grey that contrasts equally with black and white.
      {QColor(0x77, 0x77, 0x77), ":/qx40/logo.png"},
      {QColor(0x74, 0x74, 0x74), ":/qx40/logo-dark.png"},
  };
  for (const auto &[window, file] : cases)
    EXPECT_EQ(monitor::logoFile(window), QLatin1String(file)) << window.name().toStdString();
}

// The picture a window at `devicePixelRatio` should show.
QImage expectedLogo(const char *name, qreal devicePixelRatio) {
  const QString suffix =
      devicePixelRatio >= 1.5 ? QStringLiteral("@2x.png") : QStringLiteral(".png");
  return QImage(QStringLiteral(":/qx40/") + QLatin1String(name) + suffix)
      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void expectLogo(const QPixmap &shown, const char *name, qreal devicePixelRatio) {
  EXPECT_EQ(shown.deviceIndependentSize(), QSizeF(224, 46)) << name;
  EXPECT_EQ(shown.devicePixelRatio(), devicePixelRatio) << name;
  EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            expectedLogo(name, devicePixelRatio))
      << name << " at device pixel ratio " << devicePixelRatio;
}

TEST(LogoChoice, TwiceTheDevicePixelRatioTakesTheTwiceAsLargePicture) {
  for (const qreal ratio : {1.0, 2.0}) {
    expectLogo(monitor::logoPixmap(lightWindow(), ratio), "logo", ratio);
    expectLogo(monitor::logoPixmap(darkWindow(), ratio), "logo-dark", ratio);
  }
}

// Sets the application's palette, as a desktop's colour scheme does, for one test and puts the
// previous one back. Qt tells the widgets through posted events, which the event loop delivers.
void setApplicationPalette(const QPalette &palette) {
  QApplication::setPalette(palette);
  QCoreApplication::processEvents();
}

class ApplicationPalette {
public:
  explicit ApplicationPalette(const QPalette &palette) : saved_(QApplication::palette()) {
    setApplicationPalette(palette);
  }
  ~ApplicationPalette() { setApplicationPalette(saved_); }
  ApplicationPalette(const ApplicationPalette &) = delete;
  ApplicationPalette &operator=(const ApplicationPalette &) = delete;

private:
  QPalette saved_;
};

void show(TForm1 &form) {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The run at a scale factor must really run at that ratio.
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
    ASSERT_EQ(form.devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
  }
}

void expectWindowLogo(const TForm1 &form, const char *name) {
  expectLogo(form.Image1->pixmap(), name, form.devicePixelRatioF());
  // The logo keeps its place and size in logical pixels.
  EXPECT_EQ(form.Image1->geometry(), QRect(255, 8, 224, 48));
}

TEST(WindowLogo, FollowsTheApplicationPalette) {
  TForm1 form;
  show(form);
  expectWindowLogo(form, "logo");
  {
    const ApplicationPalette dark(darkPalette());
    expectWindowLogo(form, "logo-dark");
  }
  expectWindowLogo(form, "logo");
}

TEST(WindowLogo, OpensWithTheDarkPictureOnADarkPalette) {
  const ApplicationPalette dark(darkPalette());
  TForm1 form;
  show(form);
  expectWindowLogo(form, "logo-dark");
}

} // namespace
