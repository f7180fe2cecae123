#pragma once

#include <Qt>

class QTextEdit;

namespace monitor {

// Readies a column for its lines: a document margin small enough that "16" stands on one line
// in the 24-pixel number columns, and every line shown in `alignment`, through every later
// setPlainText.
void formatColumn(QTextEdit *column, Qt::Alignment alignment);

} // namespace monitor
