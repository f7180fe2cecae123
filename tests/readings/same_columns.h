#pragma once

#include "readings/reading_extraction.h"

namespace readings_test {

// Compares column by column so that a failure names the column that differs.
void expectSameColumns(const readings::ReadingColumns &actual,
                       const readings::ReadingColumns &expected);

} // namespace readings_test
