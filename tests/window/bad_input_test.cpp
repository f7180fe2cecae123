// Texts that no box should hold, through the whole connect command: each gives the outcome that
// the texts call for, at once, with nothing left behind. No case may reach a name server, so
// every address below is one that the system resolver turns down by itself: a label longer than
// 63 bytes, a name longer than any name may be, a NUL, or a ":" that leaves no port.
#include "window_fixture.h"

#include <QGuiApplication>
#include <vector>

namespace {

struct BoxText {
  const char *name;
  QString text;
};

void PrintTo(const BoxText &box, std::ostream *out) {
  *out << box.name;
}

std::string nameOf(const testing::TestParamInfo<BoxText> &info) {
  return info.param.name;
}

// `piece` repeated up to exactly `length` characters.
QString repeatedTo(const QString &piece, qsizetype length) {
  QString text;
  while (text.size() < length)
    text += piece;
  return text.left(length);
}

// Every control character but NUL, CR and LF, and DEL.
QString controlCharacters() {
  QString text;
  for (char16_t c = 1; c < 0x20; ++c)
    if (c != u'\r' && c != u'\n')
      text += QChar(c);
  return text + QChar(0x7f);
}

QString withNul(const QString &before, const QString &after) {
  return before + QChar(0) + after;
}

std::string utf8(const QString &text) {
  const QByteArray bytes = text.toUtf8();
  return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// The module is there and would answer at once: only the texts stand between it and success.
class ModuleAtHand : public WindowAtModule {
protected:
  void SetUp() override {
    WindowAtModule::SetUp();
    // A caption that a failure must turn back.
    form.connectButton->setText(QStringLiteral("Refresh"));
  }

  // Runs the command and checks what every outcome leaves, whatever the texts were.
  void pressConnectWithTheseTexts() {
    const std::string expectedUrl = "http://" + utf8(form.ipTextBox->text()) + ":" +
                                    utf8(form.portTextBox->text()) +
                                    "/current_state.xml?pw=" + utf8(form.passwordTextBox->text());
    pressConnect();
    EXPECT_EQ(url, expectedUrl);
    EXPECT_EQ(result_string_list, nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }

  void expectConnectionErrorWithoutContact() {
    EXPECT_EQ(form.connectButton->text(), QStringLiteral("Connect"));
    EXPECT_EQ(form.statusLabel->text(), kConnectionError);
    EXPECT_EQ(form.diNameMemo->toPlainText(), headings);
    EXPECT_EQ(module.connections(), 0);
  }

  const QString headings = form.diNameMemo->toPlainText();
};

class GarbageAddress : public ModuleAtHand, public testing::WithParamInterface<BoxText> {};
class GarbagePort : public ModuleAtHand, public testing::WithParamInterface<BoxText> {};
class OddPassword : public ModuleAtHand, public testing::WithParamInterface<BoxText> {};

TEST_P(GarbageAddress, GivesTheConnectionError) {
  form.ipTextBox->setText(GetParam().text);
  pressConnectWithTheseTexts();
  expectConnectionErrorWithoutContact();
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, GarbageAddress,
    testing::Values(
        BoxText{"TenThousandLetters", QString(10000, QLatin1Char('m'))},
        BoxText{"TenThousandCharactersInShortLabels", repeatedTo(QStringLiteral("module."), 10000)},
        // Three times over, so that they make one label too long to be looked up.
        BoxText{"ControlCharacters", controlCharacters() + QStringLiteral("\r\n") +
                                         controlCharacters() + controlCharacters()},
        // Cut at the NUL, the text would be the loopback address of the module.
        BoxText{"NulAfterAnAddress", withNul(QStringLiteral("127.0.0.1"), QStringLiteral("x"))},
        BoxText{"NonAscii", repeatedTo(QString::fromUtf8("\xc3\x9c"
                                                         "berwachungsmodul-\xe6\xa8\xa1"
                                                         "\xe5\x9d\x97-\xf0\x9f\x99\x82-"),
                                       100)},
        BoxText{"AddressWithPort", QStringLiteral("127.0.0.1:9696")},
        BoxText{"Ipv6WithoutBrackets", QStringLiteral("::1")}),
    nameOf);

TEST_P(GarbagePort, GivesTheConnectionError) {
  form.portTextBox->setText(GetParam().text);
  pressConnectWithTheseTexts();
  expectConnectionErrorWithoutContact();
}

// Cut at the NUL, the text would be the module's own port.
TEST_F(ModuleAtHand, APortFollowedByANulGivesTheConnectionError) {
  form.portTextBox->setText(withNul(form.portTextBox->text(), {}));
  pressConnectWithTheseTexts();
  expectConnectionErrorWithoutContact();
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, GarbagePort,
    testing::Values(BoxText{"TenThousandDigits", QString(10000, QLatin1Char('9'))},
                    BoxText{"TenThousandLetters", QString(10000, QLatin1Char('p'))},
                    BoxText{"ControlCharacters", QStringLiteral("\t96\r\n96\x01\x1b")},
                    BoxText{"FullWidthDigits", QString::fromUtf8("\xef\xbc\x99\xef\xbc\x96")},
                    BoxText{"ArabicIndicDigits", QString::fromUtf8("\xd9\xa9\xd9\xa6")}),
    nameOf);

// The password is no part of the address: whatever it holds goes out as typed and the module
// decides.
TEST_P(OddPassword, GoesOutAsTypedAndTheReadingsCome) {
  form.passwordTextBox->setText(GetParam().text);
  pressConnectWithTheseTexts();
  EXPECT_EQ(form.connectButton->text(), QStringLiteral("Refresh"));
  EXPECT_EQ(form.statusLabel->text(), QStringLiteral("Connection Established."));
  const std::string request = module.request();
  EXPECT_EQ(request.substr(0, request.find("\r\n")),
            "GET /current_state.xml?pw=" + utf8(GetParam().text) + " HTTP/1.0");
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, OddPassword,
    testing::Values(BoxText{"TenThousandCharacters", QString(10000, QLatin1Char('w'))},
                    BoxText{"ControlCharacters", controlCharacters()},
                    BoxText{"NonAscii",
                            QString::fromUtf8("p\xc3\xa4sswort-\xe5\xaf\x86\xe7\xa0\x81-"
                                              "\xf0\x9f\x99\x82-\xd9\x85\xd8\xb1")},
                    BoxText{"NulInside", withNul(QStringLiteral("pel"), QStringLiteral("to"))}),
    nameOf);

// A line break would end the request line early and slip lines of its own into the request, so
// nothing is sent.
TEST_F(ModuleAtHand, PasswordWithALineBreakGivesTheConnectionError) {
  form.passwordTextBox->setText(QStringLiteral("pelto\r\nX-Injected: 1"));
  pressConnectWithTheseTexts();
  expectConnectionErrorWithoutContact();
}

} // namespace
