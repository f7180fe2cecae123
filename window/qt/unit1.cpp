#include "window/qt/unit1.h"

#include "window/module_settings.h"
#include "window/qt/caption_font.h"
#include "window/qt/column_format.h"
#include "window/qt/column_text.h"
#include "window/qt/error_report.h"
#include "window/qt/logo_choice.h"
#include "window/qt/password_echo_style.h"
#include "window/qt/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <utility>

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : QWidget(parent) {
  // A dialog-like frame: title and close button only; the size is fixed in unit1.ui.
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setupUi(this);
  // The columns start with the toolkit-neutral texts: numbers and headings.
  showNumbers();
  showColumns(monitor::startColumns());

  // The address and password boxes are empty in unit1.ui: they start with the build-time
  // settings QX40_MODULE_ADDRESS and QX40_MODULE_PASSWORD.
  ipTextBox->setText(QString::fromUtf8(monitor::kModuleAddress));
  passwordTextBox->setText(QString::fromUtf8(monitor::kModulePassword));
  monitor::showLogoForPalette(Image1);
  // A widget does not own its style: the box owns it as a child.
  auto *echoStyle = new monitor::PasswordEchoStyle;
  echoStyle->setParent(passwordTextBox);
  passwordTextBox->setStyle(echoStyle);

  for (QLabel *caption : {Label2, Label3, Label4})
    caption->setFont(monitor::captionFont(caption->font(), caption->text(), caption->width()));
  for (QTextEdit *numbers : {Memo1, Memo5, Memo9})
    monitor::formatColumn(numbers, Qt::AlignRight);
  for (QTextEdit *readings : {diNameMemo, diValueMemo, diCountMemo, aiNameMemo, aiValueMemo,
                              aiCountMemo, tiNameMemo, tiValueMemo})
    monitor::formatColumn(readings, Qt::AlignHCenter);

  move(monitor::centredTopLeft(QGuiApplication::primaryScreen()->virtualGeometry(), size()));
  connectButton->setFocus();

  QObject::connect(connectButton, &QPushButton::clicked, this, [this] {
    // Qt's signal code must not be unwound: an unexpected failure of the command, after the
    // command has released what it made, ends here in the default error report.
    try {
      connectButtonClick(connectButton);
    } catch (...) {
      monitor::reportCurrentException();
    }
  });
  FormCreate(this);
}

void TForm1::FormCreate(QObject * /*Sender*/) {}

void TForm1::connectButtonClick(QObject * /*Sender*/) {
  connect();
}

void TForm1::connect() {
  monitor::runConnect(*this);
}

void TForm1::getValues() {
  monitor::showReadings(*this);
}

std::string TForm1::boxText(monitor::Box box) const {
  switch (box) {
  case monitor::Box::address:
    return ipTextBox->text().toStdString();
  case monitor::Box::port:
    return portTextBox->text().toStdString();
  case monitor::Box::password:
    break;
  }
  return passwordTextBox->text().toStdString();
}

void TForm1::showCaption(std::string_view caption) {
  connectButton->setText(monitor::utf8Text(caption));
}

void TForm1::showStatus(std::string_view status) {
  statusLabel->setText(monitor::utf8Text(status));
}

void TForm1::showColumns(const readings::ReadingColumns &columns) {
  const std::pair<QTextEdit *, const std::vector<std::string> &> targets[] = {
      {diNameMemo, columns.diName},   {diValueMemo, columns.diValue},
      {diCountMemo, columns.diCount}, {aiNameMemo, columns.aiName},
      {aiValueMemo, columns.aiValue}, {aiCountMemo, columns.aiMeasure},
      {tiNameMemo, columns.tiName},   {tiValueMemo, columns.tiValue}};
  for (const auto &[column, lines] : targets)
    monitor::setColumnText(column, monitor::columnText(lines));
}

void TForm1::showBusy(bool busy) {
  if (busy)
    busy_.emplace();
  else
    busy_.reset();
}

void TForm1::showNumbers() {
  const std::pair<QTextEdit *, int> targets[] = {{Memo1, 16}, {Memo5, 8}, {Memo9, 8}};
  for (const auto &[column, count] : targets)
    column->setPlainText(monitor::columnText(monitor::numberColumnLines(count)));
}
