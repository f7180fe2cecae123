#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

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
// Label values are repaired to UTF-8 as qx40-read does, then backslash, double quote and line
// feed escaped; numbers are the shortest text that reads back, without the locale.
class ExpositionWriter {
public:
  // Room for `bytes` of text up front, so that a probe's text grows without copies.
  explicit ExpositionWriter(std::size_t bytes = 0) { text_.reserve(bytes); }

  // `name` must outlive the family's samples.
  void family(std::string_view name, std::string_view type, std::string_view help);
  void sample(double value, std::initializer_list<Label> labels = {});

  const std::string &text() const & { return text_; }
  std::string text() && { return std::move(text_); }

private:
  std::string text_;
  std::string_view family_;
};

} // namespace exporter
