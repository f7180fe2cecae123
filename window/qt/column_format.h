#pragma once

#include <QString>
#include <Qt>

class QTextEdit;

namespace monitor {

// Readies a column for its lines: a document margin small enough that "16" stands on one line
// in the 24-pixel number columns, every line shown in `alignment` through every later
// setColumnText, and the rows of the text it holds levelled as setColumnText levels them.
void formatColumn(QTextEdit *column, Qt::Alignment alignment);

// Replaces the column's text, one row a paragraph. Every line of it is as tall as a line of the
// column's own font, whatever font draws its characters, so rows stand level with the row
// numbers unless a row wraps.
void setColumnText(QTextEdit *column, const QString &text);

} // namespace monitor
