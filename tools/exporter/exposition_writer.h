#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace exporter {

// The Prometheus text format (0.0.4) is served with this content type.
inline constexpr std::string_view kExpositionContentType =
    "text/plain; version=0.0.4; charset=utf-8";

struct Label {
  std::string_view name;
  std::string_view value; // any bytes: repaired to UTF-8 and escaped on the way out
};

// Writes metric families in the text format: each family's HELP and TYPE once, then its
// samples, which the caller writes before it starts the next family. Lines end in LF only.
class ExpositionWriter {
public:
  void family(std::string_view name, std::string_view type, std::string_view help);
  void sample(double value, std::initializer_list<Label> labels = {});

  const std::string &text() const { return text_; }

private:
  std::string text_;
  std::string family_;
};

// A label value as the format wants it: invalid UTF-8 replaced as qx40-read does, then
// backslash, double quote and line feed escaped.
std::string escapedLabelValue(std::string_view bytes);

// The shortest text that reads back as `value`, without the locale.
std::string numberText(double value);

} // namespace exporter
