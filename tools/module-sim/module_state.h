#pragma once

#include "module_readings.h"

#include <array>
#include <random>

namespace sim {

// The simulated inputs. Every status request advances them a step: digital inputs toggle now
// and then and count their rising edges, analog values drift by at least one shown digit, and
// temperatures wander slowly.
class ModuleState {
public:
  ModuleState();

  ModuleReadings nextReadings();

private:
  struct Digital {
    bool on;
    unsigned long count;
  };

  void advance();

  std::mt19937 random_;
  unsigned long documentNumber_ = 0;
  std::array<Digital, 16> digital_;
  std::array<long, 8> analog_;      // in units of the last shown digit
  std::array<long, 8> temperature_; // in tenths of a degree
};

} // namespace sim
