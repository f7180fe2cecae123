// The reader shows bytes that are not UTF-8 exactly as the window does, through Qt's decoding.
#include "text/utf8_repair.h"

#include <QString>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

std::string shownByQt(const std::string &bytes) {
  const QByteArray text =
      QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8();
  return {text.constData(), static_cast<std::size_t>(text.size())};
}

std::string hex(const std::string &bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += {digits[byte >> 4], digits[byte & 15], ' '};
  }
  return text;
}

// Qt drops a byte-order mark that starts its input; a leading "x" keeps every case about the
// replacement rule alone.
void expectSameAsQt(const std::string &bytes) {
  const std::string input = "x" + bytes;
  ASSERT_EQ(text::repairedUtf8(input), shownByQt(input)) << hex(input);
}

TEST(RepairedUtf8, EveryTwoByteSequenceAsQtShowsIt) {
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      expectSameAsQt({static_cast<char>(first), static_cast<char>(second)});
    }
  }
}

// Longer sequences from the bytes where the rules change: every lead byte class, the bounds
// of the second byte's ranges and plain ASCII.
TEST(RepairedUtf8, LongerSequencesOfBoundaryBytesAsQtShowsThem) {
  const std::vector<unsigned char> bytes{0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                         0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC,
                                         0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
  for (const auto a : bytes) {
    for (const auto b : bytes) {
      for (const auto c : bytes) {
        for (const auto d : bytes) {
          expectSameAsQt({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                          static_cast<char>(d)});
        }
      }
    }
  }
  std::mt19937 random(16);
  std::uniform_int_distribution<int> any(0, 255);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int length = 0; length < 12; ++length) {
      text += static_cast<char>(any(random));
    }
    expectSameAsQt(text);
  }
}

TEST(RepairedUtf8, KeepsValidTextAndAByteOrderMark) {
  const std::string valid = "\xEF\xBB\xBF"
                            "B\xC3\xBCro \xE2\x84\x96 \xF0\x9F\x8C\xA1 \xEF\xBF\xBF";
  EXPECT_EQ(text::repairedUtf8(valid), valid);
  EXPECT_EQ(text::repairedUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(text::repairedUtf8("\xE2\x84"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
