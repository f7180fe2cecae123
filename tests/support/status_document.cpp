/*
 * Supplies a status document, read as raw bytes from the test data directory, and a set of reading
 * columns written out as literals. The columns are not computed from the file, so nothing here
 * keeps the two in step.
 */
#include "status_document.h"

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

namespace testsupport {
namespace {

// Puts the heading and an empty line before the rows, so row n, counted from 1, is at index n + 1.
// A column of 16 rows has 18 entries.
std::vector<std::string> column(const char *heading, std::initializer_list<const char *> rows) {
  std::vector<std::string> lines{heading, ""};
  lines.insert(lines.end(), rows.begin(), rows.end());
  return lines;
}

} // namespace

std::string statusDocument() {
  const char *path = QX40_TEST_DATA_DIR "/current_state.xml";
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw std::runtime_error(std::string("cannot read ") + path);
  }
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

readings::ReadingColumns currentStateColumns() {
  readings::ReadingColumns columns;
  // Columns of one group belong together by position: the fifth di row is "Pump A" with value "1"
  // and count "356". Adding or removing a row means changing each column of its group.
  columns.diName =
      column("Name", {"Door 1", "Door 2", "Window Hall", "Motion Lobby", "Pump A", "Pump B",
                      "Boiler", "Smoke Alarm", "Gate", "Water Leak", "Fan Coil 1", "Fan Coil 2",
                      "Compressor", "Emergency Stop", "Spare 15", "Spare 16"});
  columns.diValue = column(
      "Value", {"0", "1", "0", "1", "1", "0", "1", "0", "0", "0", "1", "1", "0", "0", "0", "0"});
  columns.diCount = column("Count", {"12", "48", "3", "1207", "356", "341", "89", "0", "27", "2",
                                     "640", "652", "118", "1", "0", "0"});
  columns.aiName = column("Name", {"Tank Level", "Line Pressure", "Supply Voltage", "Humidity",
                                   "Flow Rate", "Return Pressure", "Sensor 7", "Sensor 8"});
  // Values are kept as text, so "12.40" and "12.4" would differ.
  columns.aiValue =
      column("Value", {"4.02", "2.35", "23.87", "48.6", "12.40", "1.18", "0.00", "0.00"});
  columns.aiMeasure = column("Measure", {"mA", "bar", "V", "%", "l/min", "bar", "mA", "mA"});
  // The escaped bytes are the UTF-8 form of ü.
  columns.tiName = column("Name", {"Boiler Room", "Outside", "Supply Water", "Return Water",
                                   "B\xC3\xBCro", "Server Rack", "Freezer", "Attic"});
  columns.tiValue =
      column("Value", {"21.5", "-3.2", "64.8", "41.3", "22.0", "27.9", "-18.4", "8.7"});
  return columns;
}

} // namespace testsupport
