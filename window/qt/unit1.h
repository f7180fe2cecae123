#pragma once

#include "ui_unit1.h"
#include "window/connect_command.h"
#include "window/qt/busy_cursor.h"

#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

// The monitor's one window in Qt. Its controls come from unit1.ui as public fields; the connect
// command and the column texts are the toolkit-neutral ones of window/connect_command.h.
class TForm1 : public QWidget, public Ui::TForm1, private monitor::CommandWindow {
  Q_OBJECT

public:
  explicit TForm1(QWidget *parent = nullptr);

  void FormCreate(QObject *Sender);
  void connectButtonClick(QObject *Sender);
  // Fetches the module's state once and shows the outcome. Hides QObject::connect inside the
  // class, so connections there are made through QObject::connect explicitly.
  void connect();
  // Rewrites the eight reading columns from the reply in result_string_list.
  void getValues() override;

private:
  std::string boxText(monitor::Box box) const override;
  void showCaption(std::string_view caption) override;
  void showStatus(std::string_view status) override;
  void showColumns(const readings::ReadingColumns &columns) override;
  void showBusy(bool busy) override;
  void showNumbers();

  std::optional<monitor::BusyCursor> busy_;
};

extern TForm1 *Form1;
