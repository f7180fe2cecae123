/*
 * Builds large reply texts by repeating the test status document, either cut to an exact size or
 * kept whole behind near-miss copies.
 */
#include "bench_texts.h"

#include "scripted_server.h"

#include <algorithm>

namespace bench {
namespace {

// "<DigitalInput3>" becomes "<DigitalInput93>": the same shape, a number no group reads.
std::string outOfRangeCopy(const std::string &document) {
  std::string copy;
  copy.reserve(document.size() + document.size() / 8);
  std::size_t from = 0;
  for (std::size_t at = document.find("Input"); at != std::string::npos;
       at = document.find("Input", from)) {
    // Copies through "Input" (5 characters) and then adds a 9, so the digits that follow read 93
    // instead of 3.
    copy.append(document, from, at + 5 - from);
    copy += '9';
    from = at + 5;
  }
  copy.append(document, from);
  return copy;
}

std::string repeated(const std::string &piece, std::size_t size) {
  std::string text;
  text.reserve(size);
  while (text.size() < size) {
    text.append(piece, 0, std::min(piece.size(), size - text.size()));
  }
  return text;
}

} // namespace

std::string repeatedDocument(std::size_t size) {
  return repeated(testsupport::statusDocument(), size);
}

std::string textWithElementsAtEnd(std::size_t size) {
  const std::string document = testsupport::statusDocument();
  const std::string filler = outOfRangeCopy(document);
  std::string text;
  text.reserve(size + filler.size() + document.size());
  // Filler goes in whole, so the result can pass size by less than one filler; a small size still
  // yields the full document.
  while (text.size() + document.size() < size) {
    text += filler;
  }
  text += document;
  return text;
}

} // namespace bench
