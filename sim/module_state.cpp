/*
 * Produces the readings a simulated module serves, one random step further on with each call of
 * nextReadings(). Constant tables hold names, start values, limits and step sizes, while a
 * ModuleState holds the current values; the two are matched by index, so table row i describes
 * element i of the state. Values stay whole numbers while they drift and become text only when
 * copied into the result. One random engine, seeded with the module number, drives the inputs in
 * turn, so a module repeats its sequence from run to run.
 */
#include "sim/module_state.h"

#include <cstdlib>
#include <string_view>

namespace sim {
namespace {

struct DigitalInput {
  std::string_view name;
  bool on;
  unsigned long count;
  // 0.0 never toggles, which keeps Spare 16 off and its count unmoved.
  double toggleChance; // per request
};

// Values are kept as whole units of their last shown digit so that formatting never rounds.
struct ScaledInput {
  std::string_view name;
  std::string_view measure;
  int decimals;
  // In the same whole units: 1204 with two decimals is 12.04. The start must lie within the
  // limits, and the limits at least twice maxStep apart, or a step turned back in drift() could
  // pass the opposite limit.
  long start, lowest, highest;
  long minStep, maxStep;
};

constexpr std::array<DigitalInput, 16> kDigitalInputs{{
    {"Front Door", false, 14, 0.15},
    {"Back Door", true, 48, 0.10},
    {"Window Hall", false, 3, 0.05},
    {"Motion", true, 1207, 0.40},
    {"Pump A", true, 356, 0.10},
    {"Pump B", false, 341, 0.10},
    {"Burner", true, 89, 0.20},
    {"Smoke", false, 0, 0.01},
    {"Gate", false, 27, 0.10},
    {"Water Leak", false, 2, 0.01},
    {"Fan Coil 1", true, 640, 0.05},
    {"Fan Coil 2", true, 652, 0.05},
    {"Compressor", false, 118, 0.15},
    {"E-Stop", false, 1, 0.01},
    {"R&amp;D", true, 75, 0.05},
    {"Spare 16", false, 0, 0.0},
}};

constexpr std::array<ScaledInput, 8> kAnalogInputs{{
    {"Tank Level", "mA", 2, 1204, 400, 2000, 1, 25},
    {"Pressure", "bar", 2, 235, 150, 400, 1, 6},
    {"24V Supply", "V", 2, 2387, 2300, 2450, 1, 4},
    {"Humidity", "%", 1, 486, 300, 700, 1, 8},
    {"Flow Rate", "l/min", 2, 1240, 0, 3000, 1, 40},
    {"Return", "bar", 2, 118, 80, 200, 1, 4},
    {"CO2", "ppm", 0, 640, 400, 1400, 1, 15},
    {"Daylight", "lux", 0, 320, 0, 1000, 1, 20},
}};

constexpr std::array<ScaledInput, 8> kTemperatureInputs{{
    {"Boiler Room", "", 1, 215, 160, 300, 0, 3},
    {"Outside", "", 1, -32, -150, 250, 0, 2},
    {"Supply", "", 1, 648, 550, 750, 0, 5},
    {"Return", "", 1, 413, 350, 500, 0, 4},
    {"B\xC3\xBCro", "", 1, 220, 190, 250, 0, 2},
    {"Server Rack", "", 1, 279, 220, 350, 0, 3},
    {"Freezer", "", 1, -184, -220, -160, 0, 2},
    {"Attic", "", 1, 87, -50, 300, 0, 2},
}};

// Between the counts that two neighbouring modules start from.
constexpr unsigned long kCountsApart = 100;

// The sign is written separately because the division loses it below one: -5 with one decimal has
// the whole part 0 and still gives "-0.5".
std::string formatScaled(long units, int decimals) {
  std::string text = units < 0 ? "-" : "";
  const long magnitude = std::labs(units);
  long scale = 1;
  for (int i = 0; i < decimals; ++i) {
    scale *= 10;
  }
  text += std::to_string(magnitude / scale);
  if (decimals > 0) {
    const auto fraction = std::to_string(magnitude % scale);
    text += '.';
    // Restores the zeros that to_string leaves out: 1204 with two decimals has the remainder 4,
    // padded to "04" for "12.04".
    text.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
    text += fraction;
  }
  return text;
}

// A random step within the input's limits; turned back at a limit, so a minimum step of one
// unit always changes the shown value.
long drift(long units, const ScaledInput &input, std::mt19937 &random) {
  std::uniform_int_distribution<long> size(input.minStep, input.maxStep);
  long step = size(random);
  if (std::bernoulli_distribution(0.5)(random)) {
    step = -step;
  }
  // At 1995 a step of 25 would pass Tank Level's highest value of 2000, so the value goes to 1970
  // instead.
  if (units + step < input.lowest || units + step > input.highest) {
    step = -step;
  }
  return units + step;
}

template <std::size_t N>
void startAt(std::array<long, N> &units, const std::array<ScaledInput, N> &inputs) {
  for (std::size_t i = 0; i < N; ++i) {
    units[i] = inputs[i].start;
  }
}

} // namespace

// Modules count from 1: module 1 takes the table's counts as they are, and module 3 starts Front
// Door at 14 + 200 = 214. With 0 the unsigned module - 1 would wrap to a huge number.
ModuleState::ModuleState(unsigned module, bool hostileNames, std::string_view lineBreak)
    : module_(module), hostileNames_(hostileNames), lineBreak_(lineBreak), random_(module) {
  for (std::size_t i = 0; i < digital_.size(); ++i) {
    digital_[i] = {kDigitalInputs[i].on, kDigitalInputs[i].count + kCountsApart * (module - 1)};
  }
  startAt(analog_, kAnalogInputs);
  startAt(temperature_, kTemperatureInputs);
}

void ModuleState::advance() {
  for (std::size_t i = 0; i < digital_.size(); ++i) {
    if (std::bernoulli_distribution(kDigitalInputs[i].toggleChance)(random_)) {
      digital_[i].on = !digital_[i].on;
      // The state has been flipped already, so this counts the change from off to on and not the
      // one back.
      digital_[i].count += digital_[i].on ? 1 : 0;
    }
  }
  for (std::size_t i = 0; i < analog_.size(); ++i) {
    analog_[i] = drift(analog_[i], kAnalogInputs[i], random_);
  }
  for (std::size_t i = 0; i < temperature_.size(); ++i) {
    temperature_[i] = drift(temperature_[i], kTemperatureInputs[i], random_);
  }
}

ModuleReadings ModuleState::nextReadings() {
  // The step comes first, so document 1 already stands one step past the start values.
  advance();
  ModuleReadings readings;
  readings.module = module_;
  readings.documentNumber = ++documentNumber_;
  for (std::size_t i = 0; i < digital_.size(); ++i) {
    readings.digital[i] = {std::string(kDigitalInputs[i].name), digital_[i].on ? "1" : "0",
                           std::to_string(digital_[i].count)};
  }
  // Replaces just the names of the first five inputs, after the ordinary ones are in place; their
  // values and counts keep running.
  if (hostileNames_) {
    const std::array<std::string, 5> names{"Door \"A\"", "C:\\pumps\\B",
                                           "two" + lineBreak_ + "lines", "Caf\xFF", ""};
    for (std::size_t i = 0; i < names.size(); ++i) {
      readings.digital[i].name = names[i];
    }
  }
  for (std::size_t i = 0; i < analog_.size(); ++i) {
    const auto &input = kAnalogInputs[i];
    readings.analog[i] = {std::string(input.name), formatScaled(analog_[i], input.decimals),
                          std::string(input.measure)};
  }
  for (std::size_t i = 0; i < temperature_.size(); ++i) {
    const auto &input = kTemperatureInputs[i];
    readings.temperature[i] = {std::string(input.name),
                               formatScaled(temperature_[i], input.decimals)};
  }
  return readings;
}

} // namespace sim
