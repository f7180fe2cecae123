#include "window/qt/column_text.h"

namespace monitor {

QString utf8Text(std::string_view bytes) {
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString columnText(const std::vector<std::string> &lines) {
  QString text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      text += QLatin1Char('\n');
    text += utf8Text(lines[i]);
  }
  return text;
}

} // namespace monitor
