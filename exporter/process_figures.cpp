#include "exporter/process_figures.h"

#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace exporter {
namespace {

std::string fileText(const char *path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<double> number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// The "btime" line of /proc/stat.
std::optional<double> bootTime() {
  const std::string stat = fileText("/proc/stat");
  const std::size_t at = stat.find("\nbtime ");
  if (at == std::string::npos) {
    return std::nullopt;
  }
  const std::size_t start = at + 7;
  return number(std::string_view(stat).substr(start, stat.find('\n', start) - start));
}

// Counted with the error_code forms throughout: a failed step ends the count, it never throws.
std::optional<double> openDescriptors() {
  std::error_code error;
  std::filesystem::directory_iterator entry("/proc/self/fd", error);
  double count = 0;
  for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    ++count;
  }
  if (error) {
    return std::nullopt;
  }
  // The iterator's own descriptor is one of them.
  return count - 1;
}

// As the client libraries give process_max_fds: the soft limit, which is what open() meets.
std::optional<double> maxDescriptors() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  return static_cast<double>(limit.rlim_cur);
}

} // namespace

std::optional<ProcessFigures> figuresFromStat(std::string_view stat, long ticksPerSecond,
                                              long pageSize, double bootTime) {
  // The command name in parentheses may hold spaces and parentheses; the fields follow the
  // last ")". Counted from the state (field 3): utime 14, stime 15, starttime 22, vsize 23 (in
  // bytes), rss 24 (in pages).
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos || ticksPerSecond <= 0) {
    return std::nullopt;
  }
  std::array<double, 25> fields{};
  std::string_view rest = stat.substr(close + 1);
  for (std::size_t field = 3; field < fields.size(); ++field) {
    const std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
      return std::nullopt;
    }
    rest.remove_prefix(start);
    const std::string_view word = rest.substr(0, rest.find(' '));
    rest.remove_prefix(word.size());
    if (field == 3) {
      continue; // the state letter
    }
    const auto value = number(word);
    if (!value) {
      return std::nullopt;
    }
    fields[field] = *value;
  }
  const double ticks = static_cast<double>(ticksPerSecond);
  ProcessFigures figures;
  figures.cpuSeconds = (fields[14] + fields[15]) / ticks;
  figures.startTimeSeconds = bootTime + fields[22] / ticks;
  figures.virtualBytes = fields[23];
  figures.residentBytes = fields[24] * static_cast<double>(pageSize);
  return figures;
}

std::optional<ProcessFigures> readProcessFigures() {
  const auto boot = bootTime();
  const auto descriptors = openDescriptors();
  if (!boot || !descriptors) {
    return std::nullopt;
  }
  auto figures = figuresFromStat(fileText("/proc/self/stat"), ::sysconf(_SC_CLK_TCK),
                                 ::sysconf(_SC_PAGESIZE), *boot);
  if (figures) {
    figures->openDescriptors = *descriptors;
    figures->maxDescriptors = maxDescriptors();
  }
  return figures;
}

} // namespace exporter
