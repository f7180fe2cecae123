/*
 * Writes one probe's metrics as Prometheus exposition text. probeExposition writes success,
 * duration and outcome for every probe, and hands the inputs to writeInputs only when readings
 * were received. writeInputs first turns the inputs into a flat list of value samples, counting
 * the values that do not read, and then picks each family's samples out of that list, since a
 * family's samples must stand together under its heading.
 */
#include "exporter/probe_exposition.h"

#include "exporter/exposition_writer.h"
#include "readings/input_groups.h"
#include "readings/input_values.h"

#include <charconv>
#include <optional>
#include <vector>

namespace exporter {
namespace {

using device::CommandOutcome;

// A probe of a module's 32 inputs writes about 5.5 KiB, more with long names; reserved at once,
// so that a probe costs little more CPU than its exchange (the exporter's goal,
// docs/performance.md).
constexpr std::size_t kProbeTextBytes = 8192;

// The sample families of the inputs' values; the group's first child is its value.
enum class ValueFamily { digitalState, digitalCount, analogValue, temperature };

struct FamilyText {
  std::string_view name;
  std::string_view type;
  std::string_view help;
};

// Indexed by ValueFamily, so the entries must stand in the order of its enumerators; a new family
// needs both.
constexpr std::array kValueFamilies{
    FamilyText{"qx40_digital_input_state", "gauge", "A digital input's state, 0 or 1."},
    FamilyText{"qx40_digital_input_count_total", "counter",
               "A digital input's count, as the module reports it."},
    FamilyText{"qx40_analog_input_value", "gauge",
               "An analog input's value, in the measure that qx40_input_info gives."},
    FamilyText{"qx40_temperature_celsius", "gauge",
               "A temperature input's value, in degrees "
               "Celsius."},
};

struct ValueSample {
  ValueFamily family;
  int number; // the input's
  double value;
};

// An input's number as a label value, without a string of its own.
class NumberLabel {
public:
  explicit NumberLabel(int number)
      : end_(std::to_chars(digits_.data(), digits_.data() + digits_.size(), number).ptr) {}
  std::string_view text() const { return {digits_.data(), end_}; }

private:
  // Must be declared before end_: members are initialised in this order, and end_'s initialiser
  // writes the digits into this array. Twelve characters hold any 32-bit int, as -2147483648 takes
  // eleven.
  std::array<char, 12> digits_{};
  // Points into this object's own digits_, so text() is valid only while the label lives, and a
  // label is used where it is made, not copied.
  const char *end_;
};

// The value samples of one input, in family order; every value that does not read adds one
// to `unparsed`.
void addValueSamples(const readings::InputReading &input, std::vector<ValueSample> &samples,
                     int &unparsed) {
  const auto add = [&](ValueFamily family, std::optional<double> value) {
    if (value) {
      samples.push_back({family, input.number, *value});
    } else {
      // Values are counted, not inputs: a digital input whose state and count both fail adds two.
      ++unparsed;
    }
  };
  const std::string_view group = input.group->key;
  if (group == "digital") {
    add(ValueFamily::digitalState, readings::digitalState(input.values[0]));
    add(ValueFamily::digitalCount, readings::counterValue(input.values[1]));
  } else if (group == "analog") {
    add(ValueFamily::analogValue, readings::decimalValue(input.values[0]));
  } else {
    // Any group other than the two above lands here, so a new group needs a branch of its own.
    add(ValueFamily::temperature, readings::decimalValue(input.values[0]));
  }
}

// The values run parallel to the group's children, so the index of the "measure" child is also
// that of its value. Empty when the group has no such child.
std::string_view measureOf(const readings::InputReading &input) {
  const auto &children = input.group->children;
  for (std::size_t child = 0; child < children.size(); ++child) {
    if (children[child].key == "measure") {
      return input.values[child];
    }
  }
  return {};
}

bool hasMeasure(const readings::InputGroup &group) {
  for (const readings::ChildField &child : group.children) {
    if (child.key == "measure") {
      return true;
    }
  }
  return false;
}

void writeInputs(ExpositionWriter &writer, std::span<const readings::InputReading> inputs) {
  std::vector<ValueSample> samples;
  // A digital input gives at most two samples and the others one, so the list never has to grow.
  samples.reserve(2 * inputs.size());
  int unparsed = 0;
  // All inputs are read before anything is written, because the count of unparsed values comes
  // first.
  for (const readings::InputReading &input : inputs) {
    addValueSamples(input, samples, unparsed);
  }
  writer.family("qx40_probe_unparsed_values", "gauge",
                "How many of the module's values were not decimal numbers; those inputs have "
                "no value sample.");
  writer.sample(unparsed);

  if (!inputs.empty()) {
    writer.family("qx40_input_info", "gauge",
                  "An input's name, and an analog input's measure; always 1.");
  }
  for (const readings::InputReading &input : inputs) {
    const NumberLabel number(input.number);
    if (hasMeasure(*input.group)) {
      writer.sample(1, {{"group", input.group->key},
                        {"input", number.text()},
                        {"name", input.name},
                        {"measure", measureOf(input)}});
    } else {
      writer.sample(1,
                    {{"group", input.group->key}, {"input", number.text()}, {"name", input.name}});
    }
  }

  // Samples are made in input order; each family is written whole, in the families' order.
  for (std::size_t family = 0; family < kValueFamilies.size(); ++family) {
    // The heading waits for the family's first sample, so a family without one is left out. With
    // two digital inputs whose counts are 57 and unreadable, the state family gets two samples if
    // both states read, the count family one, and the analog and temperature families do not
    // appear.
    bool started = false;
    for (const ValueSample &sample : samples) {
      if (static_cast<std::size_t>(sample.family) != family) {
        continue;
      }
      if (!started) {
        const FamilyText &text = kValueFamilies[family];
        writer.family(text.name, text.type, text.help);
        started = true;
      }
      // The temporary label lives until the end of this statement, which keeps its text valid
      // during the call.
      writer.sample(sample.value, {{"input", NumberLabel(sample.number).text()}});
    }
  }
}

} // namespace

std::string_view outcomeLabel(CommandOutcome outcome) {
  switch (outcome) {
  case CommandOutcome::readingsReceived:
    return "readings";
  case CommandOutcome::passwordRefused:
    return "password_refused";
  case CommandOutcome::exchangeFailed:
    return "unreachable";
  case CommandOutcome::replyUnrecognised:
    // Goes on to the return below, which also serves a value outside the enum.
    break;
  }
  return "unrecognised";
}

std::string probeExposition(CommandOutcome outcome, std::span<const readings::InputReading> inputs,
                            std::chrono::duration<double> duration) {
  ExpositionWriter writer(kProbeTextBytes);
  const bool success = outcome == CommandOutcome::readingsReceived;
  writer.family("qx40_probe_success", "gauge",
                "Whether the module gave its readings (1) or not (0).");
  writer.sample(success ? 1 : 0);
  writer.family("qx40_probe_duration_seconds", "gauge",
                "How long the probe's exchange with the module took.");
  writer.sample(duration.count());
  writer.family("qx40_probe_outcome", "gauge",
                "What the exchange with the module came to: 1 for the outcome that happened, 0 "
                "for the others.");
  // Each outcome gets a sample in every probe, so a series falls to 0 instead of vanishing when
  // another outcome comes.
  for (const CommandOutcome each : kProbeOutcomes) {
    writer.sample(each == outcome ? 1 : 0, {{"outcome", outcomeLabel(each)}});
  }
  if (success) {
    writeInputs(writer, inputs);
  }
  return std::move(writer).text();
}

} // namespace exporter
