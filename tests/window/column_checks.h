#pragma once

#include "window/qt/unit1.h"

#include <QTextEdit>
#include <vector>

// Every column, and the reading columns alone, in tab order.
std::vector<QTextEdit *> columnsOf(const TForm1 &form);
std::vector<QTextEdit *> readingColumnsOf(const TForm1 &form);

// Checks that every laid-out line of the column stands right-aligned or centred in the width
// its text has.
void expectLinesAligned(QTextEdit *column, Qt::Alignment alignment);

// How many lines the column's row (paragraph) takes, and where the row starts, in the
// coordinates of the column's frame, so that rows of neighbouring columns compare.
int lineCount(QTextEdit *column, int row);
int rowTop(QTextEdit *column, int row);
