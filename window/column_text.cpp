/*
 * Joins the lines with line feeds between them and none at the end; no lines give an empty text.
 */
#include "window/column_text.h"

namespace monitor {

QString columnText(const std::vector<std::string> &lines) {
  QString text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      text += QLatin1Char('\n');
    text += QString::fromUtf8(lines[i].data(), static_cast<qsizetype>(lines[i].size()));
  }
  return text;
}

} // namespace monitor
