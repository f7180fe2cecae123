#pragma once

#include "sim/module_readings.h"

#include <fstream>
#include <string>

namespace sim {

// Appends the readings of every status document served, so that a test can compare them
// with what the monitor extracted. The line format is given in the usage text.
class ReadingRecorder {
public:
  // Throws std::runtime_error when the file cannot be opened for appending. With
  // `namesModules` each document's line says which module served it.
  ReadingRecorder(const std::string &path, bool namesModules);

  void record(const ModuleReadings &readings);

private:
  std::ofstream out_;
  bool namesModules_;
};

} // namespace sim
