// Writes a C++ source of utf8proc_charwidth with the widths of this machine's utf8proc, for a
// build whose target has no utf8proc of its own (the Windows cross build: Debian has no MinGW
// utf8proc). Built and run on the host during that build; the text is the same either way.
// Usage: write-charwidth OUT.cpp
#include <cstdio>
#include <utf8proc.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fputs("usage: write-charwidth OUT.cpp\n", stderr);
    return 64;
  }
  std::FILE *out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 74;
  }
  constexpr utf8proc_int32_t kCodeSpace = 0x110000;
  std::fprintf(out,
               "// Written by cmake/write_charwidth.cpp from utf8proc %s (Unicode %s).\n"
               "#include <utf8proc.h>\n\n"
               "namespace {\n\n"
               "struct Run {\n  utf8proc_int32_t first;\n  int width;\n};\n\n"
               "// Each run's width holds up to the next run's first code point.\n"
               "constexpr Run kRuns[] = {\n",
               utf8proc_version(), utf8proc_unicode_version());
  int runs = 0;
  for (utf8proc_int32_t code = 0, width = -1; code < kCodeSpace; ++code) {
    if (utf8proc_charwidth(code) != width) {
      width = utf8proc_charwidth(code);
      std::fprintf(out, "    {0x%X, %d},\n", static_cast<unsigned>(code), width);
      ++runs;
    }
  }
  std::fprintf(out,
               "};\n\n"
               "} // namespace\n\n"
               "int utf8proc_charwidth(utf8proc_int32_t code) {\n"
               "  if (code < 0 || code >= 0x%X) {\n"
               "    return %d;\n"
               "  }\n"
               "  int low = 0;\n"
               "  int high = %d;\n"
               "  while (high - low > 1) {\n"
               "    const int middle = (low + high) / 2;\n"
               "    (kRuns[middle].first <= code ? low : high) = middle;\n"
               "  }\n"
               "  return kRuns[low].width;\n"
               "}\n",
               static_cast<unsigned>(kCodeSpace), utf8proc_charwidth(kCodeSpace), runs);
  return std::fclose(out) == 0 ? 0 : 74;
}
