#pragma once

#include "connection_error.h"
#include "qt_printers.h"
#include "scripted_server.h"
#include "window/qt/unit1.h"

#include <QStringList>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

// The status text of a failed exchange.
inline const QString kConnectionError =
    QString::fromUtf8(testsupport::kConnectionErrorText.data(),
                      static_cast<qsizetype>(testsupport::kConnectionErrorText.size()));

// A fresh main window, shown (on the offscreen platform) so that its widgets have laid out.
class ShownWindow : public testing::Test {
protected:
  void SetUp() override;

  // Aims the window at a loopback port.
  void pointAt(std::uint16_t port);
  void pointAt(const QString &port);
  // Presses the connect button with the mouse; the command runs before this returns.
  void pressConnect();

  TForm1 form;
};

// A shown window aimed at a loopback module that answers every command with the status
// document.
class WindowAtModule : public ShownWindow {
protected:
  WindowAtModule();
  void SetUp() override;

  testsupport::ScriptedServer module;
};

// The lines a column shows.
QStringList linesOf(const QTextEdit *column);

// `text` with its first `from` replaced by `to`; fails the test when `from` is missing.
std::string replacedOnce(std::string text, std::string_view from, std::string_view to);
