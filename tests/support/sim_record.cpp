/*
 * Turns a recording back into column texts, one set per document. A line starting with "document "
 * opens a block and "end" closes it; the lines between are split at tabs, unescaped and appended
 * to the newest set. Blocks of modules not asked for are passed over unparsed.
 */
#include "sim_record.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace sim_test {
namespace {

// A record field's text: \\, \t, \r and \n stand for the byte itself.
std::string unescaped(const std::string &field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash at the very end has nothing to escape and stays as it is.
    if (field[i] != '\\' || i + 1 == field.size()) {
      text += field[i];
      continue;
    }
    const char escaped = field[++i];
    text += escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped == 'n' ? '\n' : escaped;
  }
  return text;
}

std::vector<std::string> tabFields(const std::string &line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  // Splits before unescaping, so an escaped tab inside a text does not part it. Empty fields are
  // kept: "a", tab, tab, "b" gives three.
  for (auto tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(unescaped(line.substr(start, tab - start)));
    start = tab + 1;
  }
  fields.push_back(unescaped(line.substr(start)));
  return fields;
}

readings::ReadingColumns emptyColumns() {
  // The initializers go by position, so their order must match the members of ReadingColumns.
  const std::vector<std::string> name{"Name", ""}, value{"Value", ""};
  return {name, value, {"Count", ""}, name, value, {"Measure", ""}, name, value};
}

// Appends one input's texts to the columns of its group; fields are kind, number, texts.
void addInput(readings::ReadingColumns &columns, const std::vector<std::string> &fields) {
  const auto &kind = fields.front();
  // The size is checked before the texts are indexed. The number in fields[1] is not used: rows
  // keep the order of the lines.
  if (kind == "di" && fields.size() == 5) {
    columns.diName.push_back(fields[2]);
    columns.diValue.push_back(fields[3]);
    columns.diCount.push_back(fields[4]);
  } else if (kind == "ai" && fields.size() == 5) {
    columns.aiName.push_back(fields[2]);
    columns.aiValue.push_back(fields[3]);
    columns.aiMeasure.push_back(fields[4]);
  } else if (kind == "ti" && fields.size() == 4) {
    columns.tiName.push_back(fields[2]);
    columns.tiValue.push_back(fields[3]);
  } else {
    throw std::runtime_error("unreadable record line starting '" + kind + "'");
  }
}

} // namespace

std::vector<readings::ReadingColumns> recordedDocuments(const std::filesystem::path &recordFile,
                                                        std::optional<unsigned> module) {
  std::ifstream in(recordFile);
  std::vector<readings::ReadingColumns> documents;
  bool inDocument = false;
  bool taken = false;
  // The words before the number keep module 1 from also matching a heading that ends in "module
  // 21".
  const std::string moduleSuffix = module ? " module " + std::to_string(*module) : "";
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("document ")) {
      taken = line.ends_with(moduleSuffix);
      if (taken) {
        documents.push_back(emptyColumns());
      }
      inDocument = true;
    } else if (line == "end") {
      inDocument = false;
    } else if (inDocument) {
      if (taken) {
        addInput(documents.back(), tabFields(line));
      }
    } else {
      throw std::runtime_error("record line outside a document: '" + line + "'");
    }
  }
  // A recording cut off inside a document fails here instead of passing as a shorter one.
  if (inDocument) {
    throw std::runtime_error("the last recorded document has no end line");
  }
  return documents;
}

} // namespace sim_test
