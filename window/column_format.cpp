#include "window/column_format.h"

#include <QTextDocument>
#include <QTextEdit>
#include <QTextOption>

namespace monitor {

namespace {
// Qt's default of 4 pixels on each side leaves too little room in a 24-pixel column.
constexpr qreal kColumnTextMargin = 1;
} // namespace

void formatColumn(QTextEdit *column, Qt::Alignment alignment) {
  QTextDocument *document = column->document();
  document->setDocumentMargin(kColumnTextMargin);
  // The document's default option holds for every paragraph without an alignment of its own,
  // and setPlainText keeps it, unlike QTextEdit::setAlignment, which sets one paragraph.
  QTextOption option = document->defaultTextOption();
  option.setAlignment(alignment);
  document->setDefaultTextOption(option);
}

} // namespace monitor
