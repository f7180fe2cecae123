#include "mqtt/state_document.h"

#include "mqtt/availability_judge.h"
#include "readings/input_groups.h"
#include "readings/input_values.h"
#include "text/utf8_repair.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace mqtt {
namespace {

// Written by hand rather than through a JSON tree: every poll of every module makes one, and
// the tree's allocations cost more than the exchange itself.

constexpr std::size_t kTypicalSize = 2560;
// Below 2^53 every whole double is exact as an integer.
constexpr double kLargestExactWhole = 9007199254740992.0;

// `text`, valid UTF-8, as a JSON string: quotes, backslashes and control characters escaped.
void appendString(std::string &out, std::string_view text) {
  constexpr std::string_view hex = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20) {
      out += "\\u00";
      out += hex[byte >> 4];
      out += hex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

// A value as the module wrote it: a whole number without a fraction ("14", not "14.0"), so
// that a hub shows a count as a count; null where the text is no number of its kind.
void appendNumber(std::string &out, std::optional<double> value) {
  if (!value) {
    out += "null";
    return;
  }
  std::array<char, 32> digits{};
  const auto written = std::trunc(*value) == *value && std::fabs(*value) < kLargestExactWhole
                           ? std::to_chars(digits.data(), digits.data() + digits.size(),
                                           static_cast<std::int64_t>(*value))
                           : std::to_chars(digits.data(), digits.data() + digits.size(), *value);
  out.append(digits.data(), written.ptr);
}

void appendKey(std::string &out, std::string_view key) {
  out += '"';
  out += key;
  out += "\":";
}

} // namespace

std::string stateDocument(std::span<const readings::InputReading> inputs) {
  std::string out;
  out.reserve(kTypicalSize);
  out += '{';
  for (const readings::InputGroup &group : readings::inputGroups()) {
    if (&group != readings::inputGroups().data()) {
      out += ',';
    }
    appendKey(out, group.key);
    out += '[';
    bool first = true;
    for (const readings::InputReading &input : inputs) {
      if (input.group != &group) {
        continue;
      }
      out += first ? "{" : ",{";
      first = false;
      appendKey(out, "name");
      appendString(out, text::repairedUtf8(input.name));
      if (group.key == "digital") {
        out += ',';
        appendKey(out, "state");
        appendNumber(out, readings::digitalState(input.values[0]));
        out += ',';
        appendKey(out, "count");
        appendNumber(out, readings::counterValue(input.values[1]));
      } else {
        out += ',';
        appendKey(out, "value");
        appendNumber(out, readings::decimalValue(input.values[0]));
        if (group.key == "analog") {
          out += ',';
          appendKey(out, "measure");
          appendString(out, text::repairedUtf8(input.values[1]));
        }
      }
      out += '}';
    }
    out += ']';
  }
  out += ",\"outcome\":\"readings\"}";
  return out;
}

std::string diagnosticsDocument(std::optional<std::chrono::system_clock::time_point> lastRead,
                                device::CommandOutcome outcome,
                                std::chrono::milliseconds duration) {
  std::string out = "{";
  appendKey(out, "last_read");
  if (lastRead) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(*lastRead);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    std::array<char, 40> text{};
    const int length = std::snprintf(
        text.data(), text.size(), "\"%04d-%02d-%02dT%02d:%02d:%02d+00:00\"", utc.tm_year + 1900,
        utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    out.append(text.data(), static_cast<std::size_t>(std::max(length, 0)));
  } else {
    out += "null";
  }
  out += ',';
  appendKey(out, "outcome");
  appendString(out, outcomeName(outcome));
  out += ',';
  appendKey(out, "duration_ms");
  appendNumber(out, static_cast<double>(duration.count()));
  out += '}';
  return out;
}

} // namespace mqtt
