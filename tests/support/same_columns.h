#pragma once

#include "readings/reading_extraction.h"

namespace testsupport {

// Compares column by column so that a failure names the column that differs.
void expectSameColumns(const readings::ReadingColumns &actual,
                       const readings::ReadingColumns &expected);

} // namespace testsupport
