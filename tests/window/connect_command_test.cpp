// The connect command against a loopback module: each outcome, what it leaves in the window,
// and what goes on the wire.
#include "http_replies.h"
#include "refusing_port.h"
#include "scripted_server.h"
#include "status_document.h"
#include "window/module_settings.h"
#include "window_fixture.h"

#include <QGuiApplication>
#include <cctype>

namespace {

using testsupport::httpReply;
using testsupport::ScriptedServer;
using testsupport::send;
using testsupport::statusDocument;
using namespace std::chrono_literals;

// The LoginKey element is what the tests below expect to be taken as a refused password.
const std::string kLoginPage =
    "<html><body><form>\r\n<LoginKey>4F1A</LoginKey>\r\n</form></body></html>\r\n";
const std::string kNotFoundPage = "<html><body>404 Not Found</body></html>\r\n";

// What the command may change, to compare before and after.
struct WindowState {
  QString caption, status;
  std::vector<QString> columns;
  // Compares the caption, the status and every column, so one EXPECT_EQ shows that nothing at all
  // has changed.
  bool operator==(const WindowState &) const = default;
};

class ConnectCommand : public WindowAtModule {
protected:
  // Takes copies of the texts, so a state saved before a command stays as it was while the window
  // changes.
  WindowState state() const {
    WindowState now{form.connectButton->text(), form.statusLabel->text(), {}};
    for (QTextEdit *column :
         {form.diNameMemo, form.diValueMemo, form.diCountMemo, form.aiNameMemo, form.aiValueMemo,
          form.aiCountMemo, form.tiNameMemo, form.tiValueMemo})
      now.columns.push_back(column->toPlainText());
    return now;
  }

  // One command against a server that answers with `reply`.
  void connectTo(const std::string &reply) {
    // The server lives for this one call, so the boxes are pointed at its port each time. One
    // reply is scripted, and the count afterwards shows that the command connected exactly once.
    ScriptedServer server({send(reply)});
    pointAt(server.port());
    pressConnect();
    EXPECT_EQ(server.connections(), 1);
  }

  // Everything a command leaves behind, whatever its outcome.
  void expectCommandCleanedUp() const {
    // Both are state of the whole program and not of the form, so a leftover would carry over into
    // the next command or test.
    EXPECT_EQ(result_string_list, nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
};

TEST_F(ConnectCommand, SuccessFillsEveryRowAndSaysSo) {
  pressConnect();

  EXPECT_EQ(form.connectButton->text(), QStringLiteral("Refresh"));
  EXPECT_EQ(form.statusLabel->text(), QStringLiteral("Connection Established."));
  for (QTextEdit *column : {form.diNameMemo, form.diValueMemo, form.diCountMemo})
    EXPECT_EQ(linesOf(column).size(), 18) << column->objectName().toStdString();
  for (QTextEdit *column :
       {form.aiNameMemo, form.aiValueMemo, form.aiCountMemo, form.tiNameMemo, form.tiValueMemo})
    EXPECT_EQ(linesOf(column).size(), 10) << column->objectName().toStdString();
  EXPECT_EQ(linesOf(form.diNameMemo).value(2), QStringLiteral("Door 1"));
  EXPECT_EQ(linesOf(form.tiNameMemo).value(6), QString::fromUtf8("B\xc3\xbcro"));

  const std::string expectedUrl = "http://127.0.0.1:" + std::to_string(module.port()) +
                                  "/current_state.xml?pw=" + monitor::kModulePassword;
  EXPECT_EQ(url, expectedUrl);
  const std::string request = module.request();
  EXPECT_EQ(request.substr(0, request.find("\r\n")),
            std::string("GET /current_state.xml?pw=") + monitor::kModulePassword + " HTTP/1.0");
  expectCommandCleanedUp();
}

TEST_F(ConnectCommand, ThePasswordGoesOutExactlyAsTyped) {
  form.passwordTextBox->setText(QString::fromUtf8("p w&#?/@%\xc3\xa9"));
  pressConnect();
  const std::string request = module.request();
  EXPECT_EQ(request.substr(0, request.find("\r\n")),
            "GET /current_state.xml?pw=p w&#?/@%\xc3\xa9 HTTP/1.0");
}

TEST_F(ConnectCommand, WrongPasswordKeepsTheReadings) {
  // A success comes first, so that there are readings to lose and the caption is "Refresh", which
  // the refused password must turn back. Only the columns are compared with the saved state, since
  // caption and status are meant to differ.
  connectTo(httpReply(statusDocument()));
  const WindowState connected = state();
  connectTo(httpReply(kLoginPage));

  EXPECT_EQ(form.connectButton->text(), QStringLiteral("Connect"));
  EXPECT_EQ(form.statusLabel->text(), QStringLiteral("Wrong Password."));
  EXPECT_EQ(state().columns, connected.columns);
  expectCommandCleanedUp();
}

TEST_F(ConnectCommand, ARefusedPasswordBeforeAnyReadingLeavesTheHeadings) {
  // No command has succeeded yet, so the columns hold just what the window starts with, and the
  // refusal must neither clear nor fill them.
  const WindowState initial = state();
  connectTo(httpReply(kLoginPage));
  EXPECT_EQ(form.statusLabel->text(), QStringLiteral("Wrong Password."));
  EXPECT_EQ(state().columns, initial.columns);
}

TEST_F(ConnectCommand, AReplyWithNeitherMarkerChangesNothing) {
  // The last reply is a status document with a single tag altered, so the readings alone are not
  // enough for it to be recognised. The other two are error pages with their own status codes.
  const std::string unrecognised[] = {
      httpReply(kNotFoundPage, "404 Not Found"),
      httpReply("<html>Internal error</html>\r\n", "500 Internal Server Error"),
      httpReply(replacedOnce(statusDocument(), "<DigitalInput1>\r\n", "<DigitalInput01>\r\n")),
  };
  connectTo(httpReply(statusDocument()));
  const WindowState connected = state();
  for (const std::string &reply : unrecognised) {
    connectTo(reply);
    // Here the whole state must match: "Refresh" and "Connection Established." stay from the
    // earlier success, unlike after a refused password or a failed connection. The start of the
    // reply tells which of the three failed.
    EXPECT_EQ(state(), connected) << reply.substr(0, 40);
    expectCommandCleanedUp();
  }
}

TEST_F(ConnectCommand, FailureShowsTheErrorAndKeepsTheReadings) {
  connectTo(httpReply(statusDocument()));
  const WindowState connected = state();

  {
    const testsupport::RefusingPort refusing;
    pointAt(refusing.port());
    pressConnect();
  }
  EXPECT_EQ(form.connectButton->text(), QStringLiteral("Connect"));
  EXPECT_EQ(form.statusLabel->text(), kConnectionError);
  EXPECT_EQ(state().columns, connected.columns);
  expectCommandCleanedUp();

  // An empty port box fails the same way, without any connection.
  form.connectButton->setText(QStringLiteral("Refresh"));
  // The refused connection has already left the caption and the status that are expected next.
  // Both are changed first, or the checks below would pass even if the command did nothing.
  form.statusLabel->clear();
  pointAt(QString());
  pressConnect();
  // The address is put together before the command fails, with nothing between the colon and the
  // slash.
  EXPECT_EQ(url, "http://127.0.0.1:/current_state.xml?pw=" + std::string(monitor::kModulePassword));
  EXPECT_EQ(form.connectButton->text(), QStringLiteral("Connect"));
  EXPECT_EQ(form.statusLabel->text(), kConnectionError);
  EXPECT_EQ(state().columns, connected.columns);
}

TEST_F(ConnectCommand, TwoSuccessesShowOnlyTheSecondReadings) {
  connectTo(httpReply(statusDocument()));
  // The inner replacement changes a name and the outer one a value, so two columns of different
  // groups must both show the second reply. The unchanged line counts below show that the rows
  // were replaced: sixteen more added to the 18 would make 34.
  connectTo(httpReply(replacedOnce(replacedOnce(statusDocument(), "<Name>Door 1<", "<Name>Gate 7<"),
                                   "<Value>21.5<", "<Value>19.0<")));
  EXPECT_EQ(linesOf(form.diNameMemo).value(2), QStringLiteral("Gate 7"));
  EXPECT_EQ(linesOf(form.tiValueMemo).value(2), QStringLiteral("19.0"));
  EXPECT_EQ(linesOf(form.diNameMemo).size(), 18);
  EXPECT_EQ(linesOf(form.tiValueMemo).size(), 10);
  EXPECT_EQ(form.connectButton->text(), QStringLiteral("Refresh"));
}

// Header names match in any case whatever the locale: the suite runs this once more under
// LC_ALL=tr_TR.UTF-8, which the application object takes up, and where the C library does not
// fold 'I' to 'i'. Read until close instead, the module's open connection would hold the
// command until the server gives up, and the chunk sizes would show in the names.
TEST_F(ConnectCommand, AnAllCapsChunkedReplyIsReadAsChunked) {
  // In the run under the Turkish locale the test first makes sure that the locale took effect.
  // Without it 'I' folds to 'i' as usual, and the test would pass without trying the case it is
  // for.
  if (qEnvironmentVariable("LC_ALL").startsWith(QStringLiteral("tr_TR"))) {
    ASSERT_NE(std::tolower('I'), 'i') << "the Turkish locale is not in force";
  }
  const std::string document = statusDocument();
  // "<Name>" is 6 characters and "Door" is 4, so the first chunk ends between "Door" and " 1". A
  // chunk size left in the body would land inside that name, which the last check reads.
  const std::size_t half = document.find("<Name>Door 1") + 10;
  const std::string reply =
      testsupport::chunkedReply(document, {half}, "TRANSFER-ENCODING: CHUNKED\r\n");
  // After the reply the server keeps the connection open, so the command has to find the end of
  // the body from the chunks.
  ScriptedServer server({send(reply), testsupport::hold()}, {.deadline = 5s});
  pointAt(server.port());
  pressConnect();
  EXPECT_EQ(form.statusLabel->text(), QStringLiteral("Connection Established."));
  EXPECT_EQ(linesOf(form.diNameMemo).value(2), QStringLiteral("Door 1"));
}

} // namespace
