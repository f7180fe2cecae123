// Keyboard use of the window: the tab chain, the initial focus, and the only Enter that starts
// the command.
#include "window_fixture.h"

#include <QApplication>
#include <QTest>

namespace {

class WindowKeyboard : public WindowAtModule {
protected:
  void SetUp() override {
    WindowAtModule::SetUp();
    // Qt gives keyboard focus only within the active window. Until then
    // QApplication::focusWidget() can be null, and focusChain would hand that to keyClick. A fatal
    // failure here keeps the test body from running.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  }

  // The names of the widgets that get the focus, one Tab (or Backtab) after the other.
  QStringList focusChain(Qt::Key key, int presses) {
    QStringList names;
    for (int i = 0; i < presses; ++i) {
      // The key goes to whichever widget has the focus at that moment, and the name is read after
      // the press. The list therefore starts with the second widget and names the first only once
      // the chain comes round to it.
      QTest::keyClick(QApplication::focusWidget(), key);
      names << QApplication::focusWidget()->objectName();
    }
    return names;
  }
};

// The order as seen from the connect button, where the focus starts: 15 presses pass the 14 other
// stops and end on the button again.
const QStringList kTabOrder = {"Memo1",       "diNameMemo",      "diValueMemo",  "diCountMemo",
                               "Memo5",       "aiNameMemo",      "aiValueMemo",  "aiCountMemo",
                               "Memo9",       "tiNameMemo",      "tiValueMemo",  "ipTextBox",
                               "portTextBox", "passwordTextBox", "connectButton"};

TEST_F(WindowKeyboard, TheButtonHasTheFocusFirst) {
  EXPECT_EQ(QApplication::focusWidget(), form.connectButton);
}

TEST_F(WindowKeyboard, TabRunsThroughButtonColumnsAndBoxesAndBack) {
  const QString before = form.Memo1->toPlainText();
  EXPECT_EQ(focusChain(Qt::Key_Tab, 15), kTabOrder);
  EXPECT_EQ(form.Memo1->toPlainText(), before) << "a Tab went into a column";

  // Backtab from the button reaches passwordTextBox first. Reversing leaves connectButton in
  // front, so it is moved to the end: passwordTextBox, portTextBox and so on to Memo1,
  // connectButton.
  QStringList backwards = kTabOrder;
  std::reverse(backwards.begin(), backwards.end());
  backwards.move(0, backwards.size() - 1);
  EXPECT_EQ(focusChain(Qt::Key_Backtab, 15), backwards);
}

TEST_F(WindowKeyboard, FramesLabelsAndThePictureTakeNoFocus) {
  for (QWidget *widget : std::initializer_list<QWidget *>{
           form.diGroupBox, form.aiGroupBox, form.tiGroupBox, form.Label2, form.Label3, form.Label4,
           form.statusLabel, form.Image1})
    EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << widget->objectName().toStdString();
}

TEST_F(WindowKeyboard, EnterOnTheFocusedButtonRunsTheCommand) {
  int commands = 0;
  for (Qt::Key enter : {Qt::Key_Return, Qt::Key_Enter}) {
    // Cleared in each round, so that the second key cannot pass on the text the first one left.
    form.statusLabel->clear();
    form.connectButton->setFocus();
    QTest::keyClick(form.connectButton, enter);
    EXPECT_EQ(module.connections(), ++commands);
    EXPECT_EQ(form.statusLabel->text(), QStringLiteral("Connection Established."));
  }
}

TEST_F(WindowKeyboard, EnterAnywhereElseAndEscapeStartNothing) {
  url.clear();
  const QString status = form.statusLabel->text();

  for (QWidget *target :
       std::initializer_list<QWidget *>{form.ipTextBox, form.portTextBox, form.passwordTextBox,
                                        form.Memo1, form.diNameMemo, form.tiValueMemo}) {
    target->setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
      QTest::keyClick(target, key);
    // Sent to the form directly as well, whatever a focused child does with the key.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(url.empty()) << target->objectName().toStdString();
  }
  // Only Escape is tried here, as Enter on the button does start the command.
  form.connectButton->setFocus();
  QTest::keyClick(form.connectButton, Qt::Key_Escape);

  EXPECT_EQ(module.connections(), 0);
  EXPECT_EQ(form.statusLabel->text(), status);
  EXPECT_EQ(form.portTextBox->text(), QString::number(module.port()));
  EXPECT_TRUE(form.isVisible()) << "Esc closed the window";
}

} // namespace
