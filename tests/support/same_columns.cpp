/*
 * Compares the eight columns of two ReadingColumns one by one with EXPECT_EQ, which records a
 * failure and goes on, so a single call can report several differing columns.
 */
#include "same_columns.h"

#include <gtest/gtest.h>

namespace testsupport {

void expectSameColumns(const readings::ReadingColumns &actual,
                       const readings::ReadingColumns &expected) {
  EXPECT_EQ(actual.diName, expected.diName);
  EXPECT_EQ(actual.diValue, expected.diValue);
  EXPECT_EQ(actual.diCount, expected.diCount);
  EXPECT_EQ(actual.aiName, expected.aiName);
  EXPECT_EQ(actual.aiValue, expected.aiValue);
  EXPECT_EQ(actual.aiMeasure, expected.aiMeasure);
  EXPECT_EQ(actual.tiName, expected.tiName);
  EXPECT_EQ(actual.tiValue, expected.tiValue);
}

} // namespace testsupport
