/*
 * Builds the XML as a list of lines without line ends, device data first and then the digital,
 * analog and temperature inputs, and lets joinLines() add the chosen line end at the close.
 */
#include "sim/status_document.h"

#include <vector>

namespace sim {
namespace {

// Number 1 with the tag "AnalogInput" gives "<AnalogInput1>", one indented line per child and
// "</AnalogInput1>". Texts go in unescaped, so a name such as "R&amp;D" must arrive encoded
// already, and a line break inside a hostile name splits its line. The views in `children` need to
// last only for the call.
void addElement(std::vector<std::string> &lines, const std::string &tag, std::size_t number,
                const std::vector<std::pair<std::string_view, std::string_view>> &children) {
  const auto element = tag + std::to_string(number);
  lines.push_back("<" + element + ">");
  for (const auto &[child, text] : children) {
    lines.push_back("  <" + std::string(child) + ">" + std::string(text) + "</" +
                    std::string(child) + ">");
  }
  lines.push_back("</" + element + ">");
}

} // namespace

std::string statusDocument(const ModuleReadings &readings, LineEnd lineEnd) {
  std::vector<std::string> lines{
      R"(<?xml version="1.0" encoding="UTF-8"?>)",
      "<CurrentState>",
      "<DeviceInfo>",
      "  <DeviceName>QX-40 Simulator</DeviceName>",
      "  <Model>QX-40</Model>",
      "  <DocumentNumber>" + std::to_string(readings.documentNumber) + "</DocumentNumber>",
      "</DeviceInfo>",
  };
  // Inputs are numbered from 1 in array order, the numbers the record file uses too.
  for (std::size_t i = 0; i < readings.digital.size(); ++i) {
    const auto &input = readings.digital[i];
    addElement(lines, "DigitalInput", i + 1,
               {{"Name", input.name}, {"Value", input.value}, {"Count", input.count}});
  }
  for (std::size_t i = 0; i < readings.analog.size(); ++i) {
    const auto &input = readings.analog[i];
    addElement(lines, "AnalogInput", i + 1,
               {{"Name", input.name}, {"Value", input.value}, {"Measure", input.measure}});
  }
  for (std::size_t i = 0; i < readings.temperature.size(); ++i) {
    const auto &input = readings.temperature[i];
    addElement(lines, "TemperatureInput", i + 1, {{"Name", input.name}, {"Value", input.value}});
  }
  lines.emplace_back("</CurrentState>");
  return joinLines(lines, lineEnd);
}

} // namespace sim
