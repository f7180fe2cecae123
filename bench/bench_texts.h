#pragma once

#include <cstddef>
#include <string>

namespace bench {

// The realistic status document repeated, the last copy cut, to exactly `size` bytes.
std::string repeatedDocument(std::size_t size);

// A reply text of at least `size` bytes whose input elements all sit at its end: before the
// document come copies of it with every input numbered out of range, so each element search
// runs through the whole text past tags that almost match.
std::string textWithElementsAtEnd(std::size_t size);

} // namespace bench
