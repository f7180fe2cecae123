// The window's decisions that need no widget: the place of the window, the text of a column, the
// connect button's caption after a command and the font of a caption.
#include "qt_printers.h"
#include "window/connect_command.h"
#include "window/qt/caption_font.h"
#include "window/qt/column_text.h"
#include "window/qt/window_placement.h"

#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, CentresTheClientAreaOnTheWholeDesktop) {
  struct Case {
    QRect desktop;
    QPoint expected;
  };
  const QSize client(487, 535);
  const Case cases[] = {
      {QRect(0, 0, 1920, 1080), QPoint(716, 272)},
      {QRect(0, 0, 1280, 1024), QPoint(396, 244)},
      // Odd remainders round toward zero.
      {QRect(0, 0, 1000, 1000), QPoint(256, 232)},
      // Two monitors side by side, the left one at negative coordinates.
      {QRect(-1920, 0, 3840, 1080), QPoint(-244, 272)},
      {QRect(-1280, -200, 2560, 1224), QPoint(-244, 144)},
      // A desktop smaller than the window: the halves are negative and still round toward zero.
      {QRect(0, 0, 400, 300), QPoint(-43, -117)},
      {QRect(100, 50, 486, 534), QPoint(100, 50)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(monitor::centredTopLeft(c.desktop, client), c.expected)
        << c.desktop.x() << "," << c.desktop.y() << " " << c.desktop.width() << "x"
        << c.desktop.height();
}

TEST(ColumnText, OneParagraphPerLineDecodedAsUtf8) {
  EXPECT_EQ(monitor::columnText({"Name", "", "Door 1", "B\xc3\xbcro"}),
            QString::fromUtf8("Name\n\nDoor 1\nB\xc3\xbcro"));
  EXPECT_EQ(monitor::columnText({"Count"}), QStringLiteral("Count"));
  EXPECT_EQ(monitor::columnText({}), QString());
  // Bytes that are not UTF-8 show as the replacement character; nothing is dropped.
  EXPECT_EQ(monitor::columnText({"a\xff"
                                 "b",
                                 "\xc3"}),
            QString::fromUtf8("a\xef\xbf\xbd"
                              "b\n\xef\xbf\xbd"));
  const QString withNul = monitor::columnText({std::string("a\0b", 3)});
  EXPECT_EQ(withNul.size(), 3);
  EXPECT_EQ(withNul.at(1), QChar(u'\0'));
}

TEST(ConnectCaption, RefreshOnlyAfterReadings) {
  using device::CommandOutcome;
  EXPECT_EQ(monitor::captionAfter(CommandOutcome::readingsReceived), "Refresh");
  EXPECT_EQ(monitor::captionAfter(CommandOutcome::passwordRefused), "Connect");
  EXPECT_EQ(monitor::captionAfter(CommandOutcome::exchangeFailed), "Connect");
  EXPECT_FALSE(monitor::captionAfter(CommandOutcome::replyUnrecognised));
}

TEST(CaptionFont, ThirteenPixelsOfTheDefaultFaceThatAlwaysFit) {
  const QFont base;
  for (const QString &text :
       {QStringLiteral("IP"), QStringLiteral("Port"), QStringLiteral("Password")}) {
    const QFont font = monitor::captionFont(base, text, 56);
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.family(), base.family());
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(text), 56) << text.toStdString();
  }
  // A caption with room to spare keeps the face's own width.
  EXPECT_EQ(monitor::captionFont(base, QStringLiteral("IP"), 56).stretch(), base.stretch());
}

} // namespace
