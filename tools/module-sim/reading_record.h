#pragma once

#include "module_readings.h"

#include <fstream>
#include <string>

namespace sim {

// Appends the readings of every status document served, so that a test can compare them
// with what the monitor extracted. The line format is given in the usage text.
class ReadingRecorder {
public:
  // Throws std::runtime_error when the file cannot be opened for appending.
  explicit ReadingRecorder(const std::string &path);

  void record(const ModuleReadings &readings);

private:
  std::ofstream out_;
};

} // namespace sim
