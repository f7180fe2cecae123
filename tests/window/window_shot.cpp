// qx40-window-shot OUT.png: saves a picture of the main window after a successful connect to a
// loopback module that answers with the test status document. Runs without a display.
#include "scripted_server.h"
#include "window/unit1.h"

#include <QApplication>
#include <QPixmap>
#include <QTest>
#include <cstdio>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.png\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);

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

  if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
