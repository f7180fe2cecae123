#include "sim/reading_record.h"

#include <stdexcept>

namespace sim {
namespace {

// A text on one record line: the separators and the escape itself written as escapes.
std::string field(const std::string &text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '\\':
      escaped += "\\\\";
      break;
    case '\t':
      escaped += "\\t";
      break;
    case '\r':
      escaped += "\\r";
      break;
    case '\n':
      escaped += "\\n";
      break;
    default:
      escaped += c;
    }
  }
  return escaped;
}

} // namespace

ReadingRecorder::ReadingRecorder(const std::string &path, bool namesModules)
    : out_(path, std::ios::app), namesModules_(namesModules) {
  if (!out_) {
    throw std::runtime_error("cannot open record file '" + path + "' for appending");
  }
}

void ReadingRecorder::record(const ModuleReadings &readings) {
  out_ << "document " << readings.documentNumber;
  if (namesModules_) {
    out_ << " module " << readings.module;
  }
  out_ << '\n';
  for (std::size_t i = 0; i < readings.digital.size(); ++i) {
    const auto &input = readings.digital[i];
    out_ << "di\t" << i + 1 << '\t' << field(input.name) << '\t' << field(input.value) << '\t'
         << field(input.count) << '\n';
  }
  for (std::size_t i = 0; i < readings.analog.size(); ++i) {
    const auto &input = readings.analog[i];
    out_ << "ai\t" << i + 1 << '\t' << field(input.name) << '\t' << field(input.value) << '\t'
         << field(input.measure) << '\n';
  }
  for (std::size_t i = 0; i < readings.temperature.size(); ++i) {
    const auto &input = readings.temperature[i];
    out_ << "ti\t" << i + 1 << '\t' << field(input.name) << '\t' << field(input.value) << '\n';
  }
  // Flushed before the reply goes out, so a reader that has the reply also has its record.
  out_ << "end" << std::endl;
  if (!out_) {
    throw std::runtime_error("cannot write the record file");
  }
}

} // namespace sim
