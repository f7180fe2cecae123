// The in-memory steps: reading extraction (the document, and a 64 MiB text with the elements at
// its end against 32 bare memmem passes), and the reply lines and reply text of a 64 MiB body.

#include "bench_texts.h"
#include "device/reply_lines.h"
#include "device/status_exchange.h"
#include "readings/input_groups.h"
#include "readings/reading_extraction.h"
#include "scripted_server.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kLarge = 64 * 1024 * 1024;

void setBytes(benchmark::State &state, std::size_t size) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
}

const std::string &largeElementsAtEnd() {
  static const std::string text = bench::textWithElementsAtEnd(kLarge);
  return text;
}

const std::string &largeBody() {
  static const std::string body = bench::repeatedDocument(kLarge);
  return body;
}

// The 32 element patterns as the extraction searches them.
std::vector<std::string> elementPatterns() {
  std::vector<std::string> patterns;
  for (const readings::InputGroup &group : readings::inputGroups()) {
    for (int number = 1; number <= group.inputCount; ++number) {
      patterns.push_back(readings::elementPattern(group.elementName, number));
    }
  }
  return patterns;
}

void ExtractDocument(benchmark::State &state) {
  const std::string text = device::replyText(device::bodyLines(testsupport::statusDocument()));
  for (auto _ : state) {
    auto columns = readings::extractReadings(text);
    benchmark::DoNotOptimize(columns.diName.data());
  }
  setBytes(state, text.size());
}

void ExtractElementsAtEnd(benchmark::State &state) {
  const std::string &text = largeElementsAtEnd();
  for (auto _ : state) {
    auto columns = readings::extractReadings(text);
    benchmark::DoNotOptimize(columns.diName.data());
  }
  setBytes(state, text.size());
}

void MemmemPassesElementsAtEnd(benchmark::State &state) {
  const std::string &text = largeElementsAtEnd();
  const std::vector<std::string> patterns = elementPatterns();
  for (auto _ : state) {
    for (const std::string &pattern : patterns) {
      benchmark::DoNotOptimize(memmem(text.data(), text.size(), pattern.data(), pattern.size()));
    }
  }
  setBytes(state, text.size());
}

void ReplyLinesLarge(benchmark::State &state) {
  const std::string &body = largeBody();
  for (auto _ : state) {
    device::ReplyLines lines = device::bodyLines(body);
    benchmark::DoNotOptimize(lines.data());
    // Freeing the lines is the caller's business later on: not counted.
    state.PauseTiming();
    device::ReplyLines().swap(lines);
    state.ResumeTiming();
  }
  setBytes(state, body.size());
}

void ReplyTextLarge(benchmark::State &state) {
  const device::ReplyLines lines = device::bodyLines(largeBody());
  for (auto _ : state) {
    const std::string text = device::replyText(lines);
    benchmark::DoNotOptimize(text.data());
  }
  setBytes(state, largeBody().size());
}

BENCHMARK(ExtractDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExtractElementsAtEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(MemmemPassesElementsAtEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplyLinesLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplyTextLarge)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
