#include "window/qt/column_format.h"

#include <QFontMetrics>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>

namespace monitor {

namespace {

// Qt's default of 4 pixels on each side leaves too little room in a 24-pixel column.
constexpr qreal kColumnTextMargin = 1;

// A character that the column's font lacks is drawn from a fallback font, which may stand
// taller (a CJK name gains two pixels with DejaVu Sans); its row would then push every row
// below it out of line. A fixed line height keeps the rows on one pitch.
void levelRows(QTextEdit *column) {
  QTextDocument *document = column->document();
  QTextBlockFormat row;
  row.setLineHeight(QFontMetrics(document->defaultFont()).height(), QTextBlockFormat::FixedHeight);
  QTextCursor all(document);
  all.select(QTextCursor::Document);
  all.mergeBlockFormat(row);
}

} // namespace

void formatColumn(QTextEdit *column, Qt::Alignment alignment) {
  QTextDocument *document = column->document();
  document->setDocumentMargin(kColumnTextMargin);
  // The document's default option holds for every paragraph without an alignment of its own,
  // and setPlainText keeps it, unlike QTextEdit::setAlignment, which sets one paragraph.
  QTextOption option = document->defaultTextOption();
  option.setAlignment(alignment);
  document->setDefaultTextOption(option);
  levelRows(column);
}

void setColumnText(QTextEdit *column, const QString &text) {
  // setPlainText drops the paragraph formats, so the rows are levelled again.
  column->setPlainText(text);
  levelRows(column);
}

} // namespace monitor
