// getValues: the reading columns rewritten from the reply of a command, level with the row
// numbers and aligned as the layout wants.
#include "column_checks.h"
#include "device/reply_lines.h"
#include "status_document.h"
#include "window_fixture.h"

#include <string>
#include <vector>

namespace {

// Calls getValues directly, with no server in between, so these tests depend on the reply's body
// alone and not on how it was fetched.
class GetValues : public ShownWindow {
protected:
  // Runs getValues on the reply lines of `body`, as the connect command does.
  void showReply(std::string_view body) {
    device::ReplyLines lines = device::bodyLines(body);
    // The global pointer refers to a local object, so it is set for this one call and cleared
    // before the lines go out of scope; otherwise it would dangle.
    result_string_list = &lines;
    form.getValues();
    result_string_list = nullptr;
  }
};

QStringList column(const std::vector<std::string> &lines) {
  QStringList result;
  for (const std::string &line : lines)
    result << QString::fromStdString(line);
  return result;
}

TEST_F(GetValues, FillsEveryReadingColumnFromTheStatusDocument) {
  showReply(testsupport::statusDocument());

  // Three columns are compared in full with the helper's lists. The rows further down are compared
  // with texts written out here, which do not depend on that helper.
  const readings::ReadingColumns expected = testsupport::currentStateColumns();
  EXPECT_EQ(linesOf(form.tiNameMemo), column(expected.tiName));
  EXPECT_EQ(linesOf(form.tiValueMemo), column(expected.tiValue));
  EXPECT_EQ(linesOf(form.aiCountMemo), column(expected.aiMeasure));

  struct Row {
    QTextEdit *column;
    int line;
    const char *text;
  };
  const Row rows[] = {
      {form.diNameMemo, 2, "Door 1"},   {form.diNameMemo, 17, "Spare 16"},
      {form.diValueMemo, 3, "1"},       {form.diCountMemo, 2, "12"},
      {form.diCountMemo, 5, "1207"},    {form.aiNameMemo, 2, "Tank Level"},
      {form.aiNameMemo, 9, "Sensor 8"}, {form.aiValueMemo, 4, "23.87"},
  };
  for (const Row &row : rows)
    EXPECT_EQ(linesOf(row.column).value(row.line), QString::fromUtf8(row.text))
        << row.column->objectName().toStdString() << " " << row.line;
  for (QTextEdit *reading : {form.diNameMemo, form.diValueMemo, form.diCountMemo})
    EXPECT_EQ(linesOf(reading).size(), 18);
  for (QTextEdit *reading : {form.aiNameMemo, form.aiValueMemo, form.tiNameMemo})
    EXPECT_EQ(linesOf(reading).size(), 10);
}

TEST_F(GetValues, ASecondReplyReplacesTheFirst) {
  showReply(testsupport::statusDocument());
  // The second document differs in one name. The line counts stay the same only if the columns are
  // emptied before they are filled again.
  showReply(replacedOnce(testsupport::statusDocument(), "<Name>Door 1<", "<Name>Gate 7<"));
  EXPECT_EQ(linesOf(form.diNameMemo).value(2), QStringLiteral("Gate 7"));
  EXPECT_EQ(linesOf(form.diNameMemo).size(), 18);
  EXPECT_EQ(linesOf(form.tiValueMemo).size(), 10);
}

TEST_F(GetValues, AlignmentAndLevelRowsSurviveTheRewrite) {
  showReply(testsupport::statusDocument());
  // Alignment belongs to each paragraph of a text document, so rewriting the text can lose it;
  // hence the check after a reply and not just on the fresh window.
  for (QTextEdit *reading : readingColumnsOf(form))
    expectLinesAligned(reading, Qt::AlignHCenter);
  for (QTextEdit *numbers : {form.Memo1, form.Memo5, form.Memo9})
    expectLinesAligned(numbers, Qt::AlignRight);

  // Short values take one line each and stand level with the row numbers.
  const std::pair<QTextEdit *, std::vector<QTextEdit *>> groups[] = {
      {form.Memo1, {form.diValueMemo, form.diCountMemo}},
      {form.Memo5, {form.aiValueMemo, form.aiCountMemo}},
      {form.Memo9, {form.tiValueMemo}}};
  // The name columns are left out of the groups: a name may wrap and push the rows below it down,
  // as the next test shows.
  for (const auto &[numbers, readings] : groups)
    for (QTextEdit *reading : readings) {
      // Ends the test on a mismatch, because the loop below takes its rows from the number column
      // and a shorter reading column would have no such row to measure.
      ASSERT_EQ(reading->document()->blockCount(), numbers->document()->blockCount());
      for (int row = 0; row < numbers->document()->blockCount(); ++row)
        EXPECT_EQ(rowTop(reading, row), rowTop(numbers, row))
            << reading->objectName().toStdString() << " row " << row;
    }
}

TEST_F(GetValues, ALongNameWrapsInsideItsColumn) {
  showReply(replacedOnce(testsupport::statusDocument(), "<Name>Door 1<",
                         "<Name>Boiler house north door, second floor<"));
  QTextEdit *names = form.diNameMemo;
  // How many lines the name takes depends on the font, so just the wrap itself is required. The
  // width check then shows that the text was broken to fit and does not run out of the visible
  // part of the column.
  EXPECT_GE(lineCount(names, 2), 2);
  EXPECT_LE(names->document()->size().width(), names->viewport()->width());
  // The rows below it no longer stand level with their numbers.
  EXPECT_GT(rowTop(names, 3), rowTop(form.Memo1, 3));
}

TEST_F(GetValues, NamesDrawnFromAFallbackFontTakeNoMoreRoom) {
  // Gives the top of every row as it stands now, so that the same column can be compared before
  // and after the second reply.
  const auto rowTops = [this] {
    std::vector<int> tops;
    for (int row = 0; row < form.diNameMemo->document()->blockCount(); ++row)
      tops.push_back(rowTop(form.diNameMemo, row));
    return tops;
  };
  showReply(testsupport::statusDocument());
  const std::vector<int> latin = rowTops();
  // Short names in a script the default face lacks, so that another font draws them.
  showReply(replacedOnce(replacedOnce(testsupport::statusDocument(), "<Name>Door 1<",
                                      "<Name>\xe6\xa8\xa1\xe5\x9d\x97<"),
                         "<Name>Door 2<", "<Name>\xe5\x85\xa5\xe5\x8f\xa3<"));
  const std::vector<int> mixed = rowTops();
  // The loop indexes both lists by the length of the first, so the lengths must agree before it
  // starts.
  ASSERT_EQ(mixed.size(), latin.size());
  // "Door 1" and "Door 2" are rows 2 and 3, so row 4 is the first below both changed names. If
  // each of them grew by one pixel, row 4 and those after it would start two pixels lower.
  for (std::size_t row = 4; row < latin.size(); ++row)
    EXPECT_EQ(mixed[row], latin[row]) << "row " << row;
}

TEST_F(GetValues, ShowsTheBytesAsUtf8) {
  // The byte ff cannot occur in UTF-8 and must show as the replacement character, ef bf bd,
  // without spoiling the valid characters around it. "&amp;" stays as five characters: the entity
  // is not decoded, nor is the name taken as markup.
  showReply(replacedOnce(testsupport::statusDocument(), "<Name>Door 2<",
                         "<Name>K\xc3\xbchl\xff &amp; \xe2\x84\x96<"));
  EXPECT_EQ(linesOf(form.diNameMemo).value(3),
            QString::fromUtf8("K\xc3\xbchl\xef\xbf\xbd &amp; \xe2\x84\x96"));
}

} // namespace
