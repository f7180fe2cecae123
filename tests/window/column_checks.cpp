/*
 * Lists the window's text columns and measures how their text is laid out, for tests of alignment
 * and row position. The measurements go through laidOutBlock, because a paragraph's lines exist
 * only after layout.
 */
#include "column_checks.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

std::vector<QTextEdit *> columnsOf(const TForm1 &form) {
  return {form.Memo1, form.diNameMemo, form.diValueMemo, form.diCountMemo,
          form.Memo5, form.aiNameMemo, form.aiValueMemo, form.aiCountMemo,
          form.Memo9, form.tiNameMemo, form.tiValueMemo};
}

std::vector<QTextEdit *> readingColumnsOf(const TForm1 &form) {
  return {form.diNameMemo,  form.diValueMemo, form.diCountMemo, form.aiNameMemo,
          form.aiValueMemo, form.aiCountMemo, form.tiNameMemo,  form.tiValueMemo};
}

namespace {

QTextBlock laidOutBlock(QTextEdit *column, int row) {
  const QTextBlock block = column->document()->findBlockByNumber(row);
  // Called for its effect: asking for the rectangle makes the document lay out this paragraph, so
  // that its layout has lines to count.
  column->document()->documentLayout()->blockBoundingRect(block);
  return block;
}

} // namespace

void expectLinesAligned(QTextEdit *column, Qt::Alignment alignment) {
  SCOPED_TRACE(column->objectName().toStdString());
  const QTextDocument *document = column->document();
  // The text width includes a margin on both sides: 108 with a margin of 4 leaves 100, so
  // right-aligned text must end near 100 and centred text have its middle near 50.
  const qreal available = document->textWidth() - 2 * document->documentMargin();
  for (int row = 0; row < document->blockCount(); ++row) {
    const QTextBlock block = laidOutBlock(column, row);
    const QTextLayout *layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      // An empty line has no ink to measure.
      if (line.naturalTextWidth() == 0)
        continue;
      const QRectF ink = line.naturalTextRect();
      if (alignment == Qt::AlignRight)
        EXPECT_NEAR(ink.right(), available, 1.0) << block.text().toStdString();
      else
        EXPECT_NEAR(ink.center().x(), available / 2, 1.0) << block.text().toStdString();
    }
  }
}

int lineCount(QTextEdit *column, int row) {
  return laidOutBlock(column, row).layout()->lineCount();
}

int rowTop(QTextEdit *column, int row) {
  const QTextBlock block = laidOutBlock(column, row);
  // The cursor rectangle is relative to the viewport; mapped to the parent, it compares with that
  // of a neighbour under the same parent.
  const QRect cursor = column->cursorRect(QTextCursor(block));
  return column->viewport()->mapTo(column->parentWidget(), cursor.topLeft()).y();
}
