/*
 * Drives the Qt window in tests: SetUp shows it, pointAt fills in the local address and a port,
 * and pressConnect then clicks with those in place.
 */
#include "window_fixture.h"

#include "http_replies.h"
#include "status_document.h"

#include <QTest>

void ShownWindow::SetUp() {
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
}

void ShownWindow::pointAt(std::uint16_t port) {
  pointAt(QString::number(port));
}

void ShownWindow::pointAt(const QString &port) {
  form.ipTextBox->setText(QStringLiteral("127.0.0.1"));
  form.portTextBox->setText(port);
}

void ShownWindow::pressConnect() {
  QTest::mouseClick(form.connectButton, Qt::LeftButton);
}

WindowAtModule::WindowAtModule()
    : module({testsupport::send(testsupport::httpReply(testsupport::statusDocument()))}) {}

void WindowAtModule::SetUp() {
  ShownWindow::SetUp();
  pointAt(module.port());
}

// An empty column gives one empty string, not an empty list.
QStringList linesOf(const QTextEdit *column) {
  return column->toPlainText().split(QLatin1Char('\n'));
}

// Only the first match changes: "aa" with "a" to "b" gives "ba". No match fails the test, yet
// returns the text unchanged.
std::string replacedOnce(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}
