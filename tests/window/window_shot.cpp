// qx40-window-shot [--dark] OUT.png: saves a picture of the main window after a successful
// connect to a loopback module that answers with the test status document; with --dark under a
// dark desktop palette. Runs without a display.
#include "dark_palette.h"
#include "scripted_server.h"
#include "window/unit1.h"

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
  const bool dark = argc == 3 && std::strcmp(argv[1], "--dark") == 0;
  if (argc != 2 && !dark) {
    std::fprintf(stderr, "usage: %s [--dark] OUT.png\n", argv[0]);
    return 2;
  }
  const char *out = argv[argc - 1];
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (dark)
    QApplication::setPalette(darkPalette());

  testsupport::ScriptedServer server(
      {testsupport::send(testsupport::httpReply(testsupport::statusDocument()))});
  TForm1 window;
  // The address box starts with the build's module address, which need not be loopback.
  window.ipTextBox->setText(QStringLiteral("127.0.0.1"));
  window.portTextBox->setText(QString::number(server.port()));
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
