// The default error report: an exception that escapes an event handler, or the connect command,
// shows a message box with its text, and the program goes on.
#include "allocation_fuse.h"
#include "qt_printers.h"
#include "scripted_server.h"
#include "window_fixture.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>

namespace {

// An object whose event handler fails the way an exhausted memory would.
class FailingReceiver : public QObject {
public:
  int handled = 0;

  bool event(QEvent *event) override {
    if (event->type() == QEvent::User)
      throw std::bad_alloc();
    if (event->type() == QEvent::Type(QEvent::User + 1))
      throw 42;
    ++handled;
    return true;
  }
};

// Runs `action` and returns the text of the message box it brought up, closing the box at
// once; empty when no box came.
QString reportedText(const std::function<void()> &action) {
  QString text;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      text = box->text();
      box->done(QMessageBox::Ok);
    }
  });
  closer.start(10);
  action();
  return text;
}

QString reportedText(QObject *receiver, QEvent::Type type) {
  return reportedText([&] {
    QEvent event(type);
    QApplication::sendEvent(receiver, &event);
  });
}

TEST(ErrorReport, AnEscapedExceptionShowsItsTextAndTheProgramGoesOn) {
  FailingReceiver receiver;
  EXPECT_EQ(reportedText(&receiver, QEvent::User), QStringLiteral("std::bad_alloc"));
  EXPECT_FALSE(reportedText(&receiver, QEvent::Type(QEvent::User + 1)).isEmpty());

  QEvent later(QEvent::Type(QEvent::User + 2));
  EXPECT_TRUE(QApplication::sendEvent(&receiver, &later));
  EXPECT_EQ(receiver.handled, 1);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The command's own failure is reported where the click's signal calls it: nothing unwinds
// through the button. A programmatic click has no event around it, so an exception that got
// past the signal would reach the test here.
class CommandFailure : public WindowAtModule {};

TEST_F(CommandFailure, ExhaustedMemoryIsReportedAndTheWindowGoesOn) {
  const QString statusBefore = form.statusLabel->text();
  {
    // The string that a 24 MiB header line is read into grows past 16 MiB on the way.
    testsupport::ScriptedServer server({testsupport::send(
        "HTTP/1.0 200 OK\r\nX-Filler: " + std::string(24 << 20, 'x') + "\r\n\r\n")});
    pointAt(server.port());
    testsupport::failLargeAllocation(1, 16 << 20);
    QString text;
    EXPECT_NO_THROW(text = reportedText([&] { form.connectButton->click(); }));
    testsupport::disarmAllocationFuse();
    EXPECT_EQ(text, QStringLiteral("std::bad_alloc"));
  }
  EXPECT_EQ(result_string_list, nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(form.connectButton->isDown());
  EXPECT_EQ(form.statusLabel->text(), statusBefore);

  pointAt(module.port());
  pressConnect();
  EXPECT_EQ(form.statusLabel->text(), QStringLiteral("Connection Established."));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
