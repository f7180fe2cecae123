/*
 * Writes each status document's readings as one block of tab-separated lines, from "document N" to
 * "end", flushing after each block.
 */
#include "reading_record.h"

#include <stdexcept>

namespace sim {

ReadingRecorder::ReadingRecorder(const std::string &path) : out_(path, std::ios::app) {
  // Append mode creates a missing file and keeps the blocks of earlier runs.
  if (!out_) {
    throw std::runtime_error("cannot open record file '" + path + "' for appending");
  }
}

void ReadingRecorder::record(const ModuleReadings &readings) {
  out_ << "document " << readings.documentNumber << '\n';
  for (std::size_t i = 0; i < readings.digital.size(); ++i) {
    const auto &input = readings.digital[i];
    // Inputs are numbered from 1 in the file, so index 0 is written as 1.
    out_ << "di\t" << i + 1 << '\t' << input.name << '\t' << input.value << '\t' << input.count
         << '\n';
  }
  for (std::size_t i = 0; i < readings.analog.size(); ++i) {
    const auto &input = readings.analog[i];
    out_ << "ai\t" << i + 1 << '\t' << input.name << '\t' << input.value << '\t' << input.measure
         << '\n';
  }
  for (std::size_t i = 0; i < readings.temperature.size(); ++i) {
    const auto &input = readings.temperature[i];
    out_ << "ti\t" << i + 1 << '\t' << input.name << '\t' << input.value << '\n';
  }
  // Flushed before the reply goes out, so a reader that has the reply also has its record.
  out_ << "end" << std::endl;
  // A failed write leaves the stream in its failed state, so this one check after the flush covers
  // every line of the block.
  if (!out_) {
    throw std::runtime_error("cannot write the record file");
  }
}

} // namespace sim
