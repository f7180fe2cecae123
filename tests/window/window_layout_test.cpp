// The window's final look: every control's parent, place and size, the frame, the fonts, the
// column formatting, the pictures and the accessible names.
#include "column_checks.h"
#include "window/module_settings.h"
#include "window/qt/window_placement.h"
#include "window_fixture.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <algorithm>

namespace {

// Children of a frame are placed relative to its client area (a frame of 224 x 305 has one
// of 220 x 285): it starts below the caption strip and inside a 2-pixel border, and unit1.ui
// stores their geometry with this offset added.
constexpr QPoint kFrameClientOrigin(2, 18);
// Left and right border together, 2 + 2, and the caption strip with the bottom border, 18 + 2.
constexpr QSize kFrameBorders(4, 20);

// One row of the expected layout. Both strings are compared with objectName(); left and top count
// from the client area when the parent is a frame, and from the form's own corner otherwise.
struct Place {
  const char *control;
  const char *parent;
  int left, top, width, height;
};

// Columns in a frame adjoin, so changing one width shifts its right-hand neighbours. In
// diGroupBox, 8 + 24 = 32, 32 + 80 = 112 and 112 + 48 = 160; the last column ends at 216 of the
// 220 pixels available.
constexpr Place kLayout[] = {
    {"diGroupBox", "Form1", 8, 8, 224, 305},
    {"Memo1", "diGroupBox", 8, 0, 24, 283},
    {"diNameMemo", "diGroupBox", 32, 0, 80, 283},
    {"diValueMemo", "diGroupBox", 112, 0, 48, 283},
    {"diCountMemo", "diGroupBox", 160, 0, 56, 283},
    {"aiGroupBox", "Form1", 8, 312, 240, 192},
    {"Memo5", "aiGroupBox", 8, 0, 24, 163},
    {"aiNameMemo", "aiGroupBox", 32, 0, 80, 163},
    {"aiValueMemo", "aiGroupBox", 112, 0, 48, 163},
    {"aiCountMemo", "aiGroupBox", 160, 0, 72, 163},
    {"tiGroupBox", "Form1", 255, 312, 224, 192},
    {"Memo9", "tiGroupBox", 31, 0, 24, 163},
    {"tiNameMemo", "tiGroupBox", 55, 0, 80, 163},
    {"tiValueMemo", "tiGroupBox", 135, 0, 48, 163},
    {"Image1", "Form1", 255, 8, 224, 48},
    {"Label2", "Form1", 295, 176, 16, 24},
    {"ipTextBox", "Form1", 312, 176, 167, 23},
    {"Label3", "Form1", 279, 200, 32, 24},
    {"portTextBox", "Form1", 312, 205, 167, 23},
    {"Label4", "Form1", 255, 233, 56, 23},
    {"passwordTextBox", "Form1", 312, 233, 167, 23},
    {"connectButton", "Form1", 255, 258, 224, 43},
    {"statusLabel", "Form1", 11, 508, 453, 15},
};

using WindowLayout = ShownWindow;

// The public fields, by the names they must carry.
std::vector<std::pair<const char *, QWidget *>> controlsOf(TForm1 &form) {
// The name string and the pointer come from the same token, so an entry cannot pair one field's
// name with another field's widget.
#define QX40_CONTROL(name)                                                                         \
  { #name, form.name }
  return {QX40_CONTROL(connectButton),   QX40_CONTROL(ipTextBox),   QX40_CONTROL(portTextBox),
          QX40_CONTROL(passwordTextBox), QX40_CONTROL(Image1),      QX40_CONTROL(statusLabel),
          QX40_CONTROL(Label2),          QX40_CONTROL(Label3),      QX40_CONTROL(Label4),
          QX40_CONTROL(tiGroupBox),      QX40_CONTROL(diGroupBox),  QX40_CONTROL(aiGroupBox),
          QX40_CONTROL(Memo1),           QX40_CONTROL(tiNameMemo),  QX40_CONTROL(tiValueMemo),
          QX40_CONTROL(diNameMemo),      QX40_CONTROL(diValueMemo), QX40_CONTROL(diCountMemo),
          QX40_CONTROL(Memo5),           QX40_CONTROL(aiNameMemo),  QX40_CONTROL(aiValueMemo),
          QX40_CONTROL(aiCountMemo),     QX40_CONTROL(Memo9)};
#undef QX40_CONTROL
}

// A widget without an accessible interface yields an empty string, which fails the comparisons
// with the expected names below.
QString accessibleName(QWidget *widget) {
  QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
  return node ? node->text(QAccessible::Name) : QString();
}

TEST_F(WindowLayout, EveryControlHasItsParentPlaceAndSize) {
  const auto controls = controlsOf(form);
  // With equal counts and distinct names, finding a control for every row also proves that no
  // listed control lacks a row. A new control needs an entry in both controlsOf and kLayout.
  ASSERT_EQ(controls.size(), std::size(kLayout));
  for (const Place &place : kLayout) {
    SCOPED_TRACE(place.control);
    // The search goes by field name and not by objectName(), so a widget carrying the wrong object
    // name is reported as such below instead of as missing.
    const auto found = std::find_if(controls.begin(), controls.end(), [&](const auto &control) {
      return std::string_view(control.first) == place.control;
    });
    // Fatal, because the iterator is dereferenced on the next line.
    ASSERT_NE(found, controls.end());
    QWidget *control = found->second;
    EXPECT_EQ(control->objectName(), QLatin1String(place.control));
    ASSERT_NE(control->parentWidget(), nullptr);
    EXPECT_EQ(control->parentWidget()->objectName(), QLatin1String(place.parent));
    const bool inFrame = std::string_view(place.parent) != "Form1";
    // Memo1 is listed at (8, 0) in diGroupBox, so its geometry must start at (10, 18). A direct
    // child of the form gets no offset.
    const QPoint origin = inFrame ? kFrameClientOrigin : QPoint();
    EXPECT_EQ(control->geometry(),
              QRect(QPoint(place.left, place.top) + origin, QSize(place.width, place.height)));
  }
}

TEST_F(WindowLayout, FramesHoldTheirColumnsInsideTheClientArea) {
  for (QGroupBox *frame : {form.diGroupBox, form.aiGroupBox, form.tiGroupBox}) {
    SCOPED_TRACE(frame->objectName().toStdString());
    // For the 240 x 192 frame this is 236 x 172 pixels starting at (2, 18), in the frame's own
    // coordinates.
    const QRect client(kFrameClientOrigin, frame->size() - kFrameBorders);
    // The caption stands above the client area, clear of the columns.
    EXPECT_LE(frame->fontMetrics().height(), kFrameClientOrigin.y());
    // Only direct children qualify, because geometry() is relative to the immediate parent and
    // could not be compared with this rectangle for deeper widgets.
    for (QWidget *column : frame->findChildren<QTextEdit *>(Qt::FindDirectChildrenOnly))
      EXPECT_TRUE(client.contains(column->geometry())) << column->objectName().toStdString();
  }
  EXPECT_EQ(form.diGroupBox->size() - kFrameBorders, QSize(220, 285));
}

TEST_F(WindowLayout, FixedDialogCentredOnTheDesktop) {
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Orvane QX-40 HTTP"));
  EXPECT_EQ(form.size(), QSize(487, 535));
  EXPECT_EQ(form.minimumSize(), QSize(487, 535));
  EXPECT_EQ(form.maximumSize(), QSize(487, 535));
  // Qt clamps a resize to the minimum and maximum size; as the two are equal, the request must
  // change nothing.
  form.resize(600, 700);
  EXPECT_EQ(form.size(), QSize(487, 535));

  const Qt::WindowFlags flags = form.windowFlags();
  // testFlags passes only when all three flags are set, whereas the check after it fails when even
  // one of its flags is.
  EXPECT_TRUE(
      flags.testFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                        Qt::WindowContextHelpButtonHint));

  // The virtual geometry spans all screens of the desktop, not just the primary one. The expected
  // corner is computed from the size without a window frame but compared with the corner of the
  // frame.
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  EXPECT_EQ(form.frameGeometry().topLeft(), monitor::centredTopLeft(desktop, QSize(487, 535)));
}

TEST_F(WindowLayout, InitialTexts) {
  EXPECT_EQ(form.connectButton->text(), QStringLiteral("Connect"));
  EXPECT_EQ(form.statusLabel->text(), QStringLiteral("Press Connect Button to Get Values."));
  EXPECT_EQ(form.ipTextBox->text(), QString::fromUtf8(monitor::kModuleAddress));
  EXPECT_EQ(form.portTextBox->text(), QStringLiteral("9696"));
  EXPECT_EQ(form.passwordTextBox->text(), QString::fromUtf8(monitor::kModulePassword));
  EXPECT_EQ(form.Label2->text(), QStringLiteral("IP"));
  EXPECT_EQ(form.Label3->text(), QStringLiteral("Port"));
  EXPECT_EQ(form.Label4->text(), QStringLiteral("Password"));
  EXPECT_EQ(form.diGroupBox->title(), QStringLiteral("Digital Inputs"));
  EXPECT_EQ(form.aiGroupBox->title(), QStringLiteral("Analog Inputs"));
  // The literal is split because a hex escape takes in every hex digit that follows: written
  // together, the C would become part of the \xb0 escape.
  EXPECT_EQ(form.tiGroupBox->title(), QString::fromUtf8("Temperature Inputs, \xc2\xb0"
                                                        "C"));

  // Heading sign, blank line, then the numbers: 18 lines for 16 rows. The shorter columns share
  // the first ten lines, which are the heading, the blank and 1 to 8.
  QStringList numbers16 = {QString::fromUtf8("\xe2\x84\x96"), QString()};
  for (int n = 1; n <= 16; ++n)
    numbers16 << QString::number(n);
  const QStringList numbers8 = numbers16.mid(0, 10);
  EXPECT_EQ(linesOf(form.Memo1), numbers16);
  EXPECT_EQ(linesOf(form.Memo5), numbers8);
  EXPECT_EQ(linesOf(form.Memo9), numbers8);

  // Before the first command a reading column holds its heading and nothing else; the comparison
  // with a one-element list also rules out trailing blank lines.
  const std::pair<QTextEdit *, const char *> headings[] = {
      {form.diNameMemo, "Name"}, {form.diValueMemo, "Value"}, {form.diCountMemo, "Count"},
      {form.aiNameMemo, "Name"}, {form.aiValueMemo, "Value"}, {form.aiCountMemo, "Measure"},
      {form.tiNameMemo, "Name"}, {form.tiValueMemo, "Value"}};
  for (const auto &[column, heading] : headings)
    EXPECT_EQ(linesOf(column), QStringList{QLatin1String(heading)})
        << column->objectName().toStdString();
}

TEST_F(WindowLayout, ColumnsAreReadOnlyWrappingFocusStopsWithoutScrollBars) {
  for (QTextEdit *column : columnsOf(form)) {
    SCOPED_TRACE(column->objectName().toStdString());
    EXPECT_TRUE(column->isReadOnly());
    EXPECT_EQ(column->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_NE(column->wordWrapMode(), QTextOption::NoWrap);
    EXPECT_EQ(column->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(column->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Makes Tab move the focus on instead of being left to the editor; the Tab chain through the
    // columns depends on it.
    EXPECT_TRUE(column->tabChangesFocus());
    EXPECT_TRUE(column->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(column->font(), form.font());
  }
}

TEST_F(WindowLayout, RowNumbersStandRightAlignedOnOneLineEachAndHeadingsCentred) {
  for (QTextEdit *numbers : {form.Memo1, form.Memo5, form.Memo9}) {
    expectLinesAligned(numbers, Qt::AlignRight);
    // These columns are just 24 pixels wide. A two-digit number that wrapped would take two lines
    // and push the numbers under it down, out of step with the columns beside them.
    for (int row = 0; row < numbers->document()->blockCount(); ++row)
      EXPECT_EQ(lineCount(numbers, row), 1) << numbers->objectName().toStdString() << " " << row;
  }
  for (QTextEdit *column : readingColumnsOf(form))
    expectLinesAligned(column, Qt::AlignHCenter);
}

TEST_F(WindowLayout, CaptionLabelsUseTheDefaultFaceAtThirteenPixelsAndFit) {
  for (QLabel *caption : {form.Label2, form.Label3, form.Label4}) {
    SCOPED_TRACE(caption->text().toStdString());
    // pixelSize() is -1 for a font set in points, so this also demands that the size was given in
    // pixels.
    EXPECT_EQ(caption->font().pixelSize(), 13);
    EXPECT_EQ(caption->font().family(), form.font().family());
    EXPECT_LE(caption->fontMetrics().horizontalAdvance(caption->text()), caption->width());
  }
}

TEST_F(WindowLayout, LabelsKeepTheirSizeWhateverTheirText) {
  for (QLabel *label : {form.statusLabel, form.Label2, form.Label3, form.Label4}) {
    const QSize before = label->size();
    // Any text far longer than the usual one will do here; a label that adapted to its contents
    // would grow.
    label->setText(kConnectionError);
    EXPECT_EQ(label->size(), before) << label->objectName().toStdString();
  }
}

TEST_F(WindowLayout, StatusLineShowsOneCentredLineCutAtBothEdges) {
  QLabel *status = form.statusLabel;
  EXPECT_FALSE(status->wordWrap());
  EXPECT_EQ(status->alignment(), Qt::AlignCenter);

  status->setText(kConnectionError);
  // A precondition of the test: with a narrow enough font the whole text would fit, and the strips
  // at the edges would rightly be empty.
  ASSERT_GT(status->fontMetrics().horizontalAdvance(status->text()), status->width())
      << "the error text fits this font, so it cannot show being cut";
  // Ink in a strip at each edge: the centred text runs out of the box on both sides.
  const QImage image = status->grab().toImage();
  // Two top corners of the same colour are taken as background. If they differ, a glyph may cover
  // one of them, so the palette's window colour is used instead.
  const QRgb background = image.pixel(0, 0) == image.pixel(image.width() - 1, 0)
                              ? image.pixel(0, 0)
                              : status->palette().color(QPalette::Window).rgb();
  // Looks for one pixel in columns fromX up to, but not including, toX that is more than 80 grey
  // levels darker than the background. Against a background of 240 that means below 160, so faint
  // smoothing does not count. It expects dark text on a light background.
  auto inkWithin = [&](int fromX, int toX) {
    for (int x = fromX; x < toX; ++x)
      for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < qGray(background) - 80)
          return true;
    return false;
  };
  EXPECT_TRUE(inkWithin(0, 8));
  // At the label's width of 453 this strip covers columns 445 to 452.
  EXPECT_TRUE(inkWithin(image.width() - 8, image.width()));
}

TEST_F(WindowLayout, EditBoxesAreCentredAndThePasswordEchoesStars) {
  for (QLineEdit *box : {form.ipTextBox, form.portTextBox, form.passwordTextBox})
    EXPECT_EQ(box->alignment(), Qt::AlignCenter) << box->objectName().toStdString();
  EXPECT_EQ(form.passwordTextBox->echoMode(), QLineEdit::Password);
  // The box starts out with the module password, which would otherwise stand in front of the typed
  // text.
  form.passwordTextBox->clear();
  QTest::keyClicks(form.passwordTextBox, QStringLiteral("se cr"));
  EXPECT_EQ(form.passwordTextBox->text(), QStringLiteral("se cr"));
  // One star per character, the space included; text() above still returns what was typed.
  EXPECT_EQ(form.passwordTextBox->displayText(), QStringLiteral("*****"));
}

TEST_F(WindowLayout, LogoAtItsOwnSizeFromTheTopLeftAndTheProgramIcon) {
  ASSERT_FALSE(form.Image1->pixmap().isNull());
  // The picture is 2 pixels lower than its 224 x 48 label. Scaled contents would stretch it to
  // fill them; top alignment leaves them free below it.
  EXPECT_EQ(form.Image1->pixmap().deviceIndependentSize(), QSizeF(224, 46));
  EXPECT_TRUE(form.Image1->pixmap().hasAlphaChannel());
  EXPECT_FALSE(form.Image1->hasScaledContents());
  EXPECT_EQ(form.Image1->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask),
            Qt::AlignLeft | Qt::AlignTop);
  // A missing or unreadable resource gives a null image of size 0 x 0, so the size check covers
  // that as well.
  EXPECT_EQ(QImage(QStringLiteral(":/qx40/icon.png")).size(), QSize(32, 32));
  EXPECT_FALSE(form.windowIcon().isNull());
}

TEST_F(WindowLayout, AccessibleNamesNameEveryBoxAndColumn) {
  // A column's name is its frame's title, a space and the column's heading, so a changed title or
  // heading must be changed here too.
  const std::pair<QWidget *, const char *> names[] = {
      {form.ipTextBox, "IP"},
      {form.portTextBox, "Port"},
      {form.passwordTextBox, "Password"},
      {form.Memo1, "Digital Inputs \xe2\x84\x96"},
      {form.diNameMemo, "Digital Inputs Name"},
      {form.diValueMemo, "Digital Inputs Value"},
      {form.diCountMemo, "Digital Inputs Count"},
      {form.Memo5, "Analog Inputs \xe2\x84\x96"},
      {form.aiNameMemo, "Analog Inputs Name"},
      {form.aiValueMemo, "Analog Inputs Value"},
      {form.aiCountMemo, "Analog Inputs Measure"},
      {form.Memo9, "Temperature Inputs, \xc2\xb0"
                   "C \xe2\x84\x96"},
      {form.tiNameMemo, "Temperature Inputs, \xc2\xb0"
                        "C Name"},
      {form.tiValueMemo, "Temperature Inputs, \xc2\xb0"
                         "C Value"},
      {form.diGroupBox, "Digital Inputs"},
      {form.connectButton, "Connect"},
  };
  for (const auto &[widget, name] : names)
    EXPECT_EQ(accessibleName(widget), QString::fromUtf8(name))
        << widget->objectName().toStdString();
  // The picture has no text to derive a name from; the test asks only that it has one.
  EXPECT_FALSE(accessibleName(form.Image1).isEmpty());

  // The button and the labels follow their texts.
  form.connectButton->setText(QStringLiteral("Refresh"));
  form.statusLabel->setText(QStringLiteral("Wrong Password."));
  EXPECT_EQ(accessibleName(form.connectButton), QStringLiteral("Refresh"));
  EXPECT_EQ(accessibleName(form.statusLabel), QStringLiteral("Wrong Password."));
}

} // namespace
