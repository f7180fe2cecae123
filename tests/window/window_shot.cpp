// qx40-window-shot [--dark] [--port N] OUT.png: saves a picture of the main window after a
// successful connect to a loopback module: by default one that answers with the test status
// document, with --port the one listening on 127.0.0.1:N (the simulator, say). With --dark the
// window has a dark desktop palette. Runs without a display.
#include "dark_palette.h"
#include "http_replies.h"
#include "scripted_server.h"
#include "status_document.h"
#include "window/qt/unit1.h"

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <cstdio>
#include <optional>
#include <string_view>

int main(int argc, char **argv) {
  bool dark = false;
  QString port;
  const char *out = nullptr;
  bool understood = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--dark")
      dark = true;
    else if (argument == "--port" && i + 1 < argc)
      port = QString::fromLocal8Bit(argv[++i]);
    else if (!out && !argument.starts_with("-"))
      out = argv[i];
    else
      understood = false;
  }
  if (!understood || !out) {
    std::fprintf(stderr, "usage: %s [--dark] [--port N] OUT.png\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (dark)
    QApplication::setPalette(darkPalette());

  std::optional<testsupport::ScriptedServer> server;
  if (port.isEmpty()) {
    server.emplace(
        std::vector{testsupport::send(testsupport::httpReply(testsupport::statusDocument()))});
    port = QString::number(server->port());
  }
  TForm1 window;
  // The address box starts with the build's module address, which need not be loopback.
  window.ipTextBox->setText(QStringLiteral("127.0.0.1"));
  window.portTextBox->setText(port);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window))
    return 1;
  window.connect();
  if (window.statusLabel->text() != QStringLiteral("Connection Established.")) {
    std::fprintf(stderr, "the loopback module did not answer\n");
    return 1;
  }

  if (!window.grab().save(QString::fromLocal8Bit(out))) {
    std::fprintf(stderr, "cannot write %s\n", out);
    return 1;
  }
  return 0;
}
