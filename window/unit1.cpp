#include "window/unit1.h"

#include "device/command_outcome.h"
#include "device/request_url.h"
#include "readings/reading_extraction.h"
#include "window/busy_cursor.h"
#include "window/caption_font.h"
#include "window/column_format.h"
#include "window/column_text.h"
#include "window/connect_caption.h"
#include "window/error_report.h"
#include "window/logo_choice.h"
#include "window/module_settings.h"
#include "window/password_echo_style.h"
#include "window/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <memory>
#include <utility>

TForm1 *Form1 = nullptr;
device::ReplyLines *result_string_list = nullptr;
std::string url;

namespace {

// Gives result_string_list a fresh, empty list for one command and releases it on every path
// out of the command, an exception included.
class CommandReplyLines {
public:
  CommandReplyLines() : lines_(std::make_unique<device::ReplyLines>()) {
    result_string_list = lines_.get();
  }
  ~CommandReplyLines() { result_string_list = nullptr; }
  CommandReplyLines(const CommandReplyLines &) = delete;
  CommandReplyLines &operator=(const CommandReplyLines &) = delete;

private:
  std::unique_ptr<device::ReplyLines> lines_;
};

} // namespace

TForm1::TForm1(QWidget *parent) : QWidget(parent) {
  // A dialog-like frame: title and close button only; the size is fixed in unit1.ui.
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setupUi(this);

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
  url = device::requestUrl(ipTextBox->text().toStdString(), portTextBox->text().toStdString(),
                           passwordTextBox->text().toStdString());
  const CommandReplyLines replyLines;

  bool answered = false;
  {
    // The exchange blocks the UI thread; the busy cursor says so.
    const monitor::BusyCursor busy;
    answered = device::getStatusDocument(url, *result_string_list);
  }

  const device::CommandOutcome outcome =
      device::judgeExchange(answered, device::replyText(*result_string_list));
  if (outcome == device::CommandOutcome::readingsReceived)
    getValues();
  if (const auto caption = monitor::connectCaption(outcome))
    connectButton->setText(*caption);
  if (const auto status = device::outcomeStatusText(outcome))
    statusLabel->setText(monitor::utf8Text(*status));
}

void TForm1::getValues() {
  const readings::ReadingColumns columns =
      readings::extractReadings(device::replyText(*result_string_list));
  const std::pair<QTextEdit *, const std::vector<std::string> &> targets[] = {
      {diNameMemo, columns.diName},   {diValueMemo, columns.diValue},
      {diCountMemo, columns.diCount}, {aiNameMemo, columns.aiName},
      {aiValueMemo, columns.aiValue}, {aiCountMemo, columns.aiMeasure},
      {tiNameMemo, columns.tiName},   {tiValueMemo, columns.tiValue}};
  for (const auto &[column, lines] : targets)
    monitor::setColumnText(column, monitor::columnText(lines));
}
