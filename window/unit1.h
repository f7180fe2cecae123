#pragma once

#include "device/status_exchange.h"
#include "ui_unit1.h"

#include <QWidget>
#include <string>

// The monitor's one window. Its controls come from unit1.ui as public fields; the connect
// command is the only logic it holds, and it hands every decision to plain functions.
class TForm1 : public QWidget, public Ui::TForm1 {
  Q_OBJECT

public:
  explicit TForm1(QWidget *parent = nullptr);

  void FormCreate(QObject *Sender);
  void connectButtonClick(QObject *Sender);
  // Fetches the module's state once and shows the outcome. Hides QObject::connect inside the
  // class, so connections there are made through QObject::connect explicitly.
  void connect();
  // Rewrites the eight reading columns from the reply in result_string_list.
  void getValues();
};

extern TForm1 *Form1;
// The reply lines of the command in progress; null between commands.
extern device::ReplyLines *result_string_list;
// The request URL of the latest command.
extern std::string url;
