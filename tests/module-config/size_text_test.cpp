/*
 * Checks sizeFromText against a table of texts, with an empty optional expected for what is no
 * valid size.
 */
#include "module-config/size_text.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>

namespace {

TEST(SizeText, PrometheusSizes) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  // MB and MiB both mean 1024 * 1024 bytes. A bare 0 needs no unit, 1048576 does. 1TiB, 2^20 *
  // 2^20 bytes, is accepted; 1025GB, one step of 1024 MiB above it, is not.
  const struct {
    std::string_view text;
    std::optional<std::uint64_t> size;
  } cases[] = {
      {"1MB", kMiB},
      {"1MiB", kMiB},
      {"512KB", 512 * 1024},
      {"1048576B", kMiB},
      {"2GB", 2048 * kMiB},
      {"1TiB", kMiB * kMiB},
      {"0", 0},
      {"0B", 0},
      {"", {}},
      {"1048576", {}},
      {"1mb", {}},
      {"1.5MB", {}},
      {"MB", {}},
      {"-1MB", {}},
      {"+1MB", {}},
      {"1 MB", {}},
      {"1MB512KB", {}},
      {"1025GB", {}},
      {"2TB", {}},
      {"99999999999999999999B", {}},
  };
  for (const auto &each : cases) {
    EXPECT_EQ(module_config::sizeFromText(each.text), each.size) << each.text;
  }
}

} // namespace
