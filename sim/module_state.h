#pragma once

#include "sim/module_readings.h"

#include <array>
#include <random>
#include <string>
#include <string_view>

namespace sim {

// The simulated inputs. Every status request advances them a step: digital inputs toggle now
// and then and count their rising edges, analog values drift by at least one shown digit, and
// temperatures wander slowly. Each module number starts from counts and a random sequence of
// its own, so that no two modules of a site serve the same values.
class ModuleState {
public:
  // `lineBreak` is the one inside a hostile name: the document's own line end.
  ModuleState(unsigned module, bool hostileNames, std::string_view lineBreak);

  ModuleReadings nextReadings();

private:
  struct Digital {
    bool on;
    unsigned long count;
  };

  void advance();

  unsigned module_;
  bool hostileNames_;
  std::string lineBreak_;
  std::mt19937 random_;
  unsigned long documentNumber_ = 0;
  std::array<Digital, 16> digital_;
  std::array<long, 8> analog_;      // in units of the last shown digit
  std::array<long, 8> temperature_; // in tenths of a degree
};

} // namespace sim
