// The texts that cross into the Win32 controls: the Linux window's repaired UTF-8, as UTF-16.
#include "window/win32/utf16_text.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Utf16Text, TheRepairedUtf8OfTheLinuxWindow) {
  struct Case {
    std::string bytes;
    std::wstring shown;
  };
  const Case cases[] = {
      {"B\xc3\xbcro", L"B\u00fcro"},
      {"\xe2\x84\x96", L"\u2116"},
      // Beyond the basic plane: a surrogate pair.
      {"\xf0\x9f\x8c\xa1", L"\U0001f321"},
      // Each byte that is not part of valid UTF-8 is one replacement character.
      {"a\xff"
       "b",
       L"a\ufffd"
       L"b"},
      {"\xc3", L"\ufffd"},
      {"\xe2\x84", L"\ufffd\ufffd"},
      {"\xed\xa0\x80", L"\ufffd\ufffd\ufffd"},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
      {"", L""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(monitor::utf16FromUtf8(c.bytes), c.shown) << c.bytes;
}

TEST(Utf16Text, ColumnsAndBoxes) {
  EXPECT_EQ(monitor::columnText({"Name", "", "Door 1"}), L"Name\r\n\r\nDoor 1");
  EXPECT_EQ(monitor::columnText({}), L"");
  EXPECT_EQ(monitor::utf8FromUtf16(L"B\u00fcro 10.0.0.1"), "B\xc3\xbcro 10.0.0.1");
  EXPECT_EQ(monitor::utf8FromUtf16(L""), "");
}

} // namespace
