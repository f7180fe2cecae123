// The default error report: an exception that escapes an event handler shows a message box
// with its text, and the program goes on.
#include "qt_printers.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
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

// Sends `event` and returns the text of the message box it brought up, closing the box at
// once; empty when no box came.
QString reportedText(QObject *receiver, QEvent::Type type) {
  QString text;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
      text = box->text();
      box->done(QMessageBox::Ok);
    }
  });
  closer.start(10);
  QEvent event(type);
  QApplication::sendEvent(receiver, &event);
  return text;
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

} // namespace
