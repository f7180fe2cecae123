// The in-memory steps: reading extraction (the document, and a 64 MiB text with the elements at
// its end against 32 bare memmem passes), and the reply lines of a 64 MiB body with CR LF and
// with LF lines, and the reply text of its lines.

#include "bench_texts.h"
#include "device/reply_lines.h"
#include "readings/input_groups.h"
#include "readings/reading_extraction.h"
#include "scripted_server.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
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

const std::string &largeLfBody() {
  static const std::string body = [] {
    std::string text = largeBody();
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }();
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
  const device::ReplyLines lines = device::bodyLines(testsupport::statusDocument());
  const std::string_view text = device::replyText(lines);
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

// The lines of a body as the exchange makes them: from the received block, which they keep.
void replyLinesOf(benchmark::State &state, const std::string &body) {
  for (auto _ : state) {
    // Receiving the body and freeing the lines are not counted.
    state.PauseTiming();
    device::ByteBuffer received;
    received.append(body.data(), body.size());
    state.ResumeTiming();
    device::ReplyLines lines = device::bodyLines(std::move(received));
    benchmark::DoNotOptimize(lines.text().data());
    state.PauseTiming();
    lines = {};
    state.ResumeTiming();
  }
  setBytes(state, body.size());
}

// The lines of a body as the exchange makes them while it arrives: each piece is split just after
// it is written into the room, as a read from the socket would write it. Writing the pieces (the
// system's copy) and freeing the lines are not counted.
void replyLinesInPiecesOf(benchmark::State &state, const std::string &body) {
  using Clock = std::chrono::steady_clock;
  constexpr std::size_t kPiece = 1024 * 1024;
  for (auto _ : state) {
    // The block's pages touched beforehand, as the socket's copy touches them, with room for the
    // CRs that LF lines gain.
    device::ByteBuffer block;
    block.append(body.data(), body.size());
    block.append(body.data(), body.size() / 8);
    block.clear();
    device::LineSplitter splitter(std::move(block));
    Clock::duration split{};
    for (std::size_t at = 0; at < body.size(); at += kPiece) {
      const std::span<char> room = splitter.room(std::min(kPiece, body.size() - at));
      std::memcpy(room.data(), body.data() + at, room.size());
      const Clock::time_point start = Clock::now();
      splitter.received(room.size());
      split += Clock::now() - start;
    }
    const Clock::time_point start = Clock::now();
    device::ReplyLines lines = splitter.finish();
    split += Clock::now() - start;
    benchmark::DoNotOptimize(lines.text().data());
    state.SetIterationTime(std::chrono::duration<double>(split).count());
  }
  setBytes(state, body.size());
}

void ReplyLinesInPiecesCrLf(benchmark::State &state) {
  replyLinesInPiecesOf(state, largeBody());
}

void ReplyLinesInPiecesLf(benchmark::State &state) {
  replyLinesInPiecesOf(state, largeLfBody());
}

void ReplyLinesLargeCrLf(benchmark::State &state) {
  replyLinesOf(state, largeBody());
}

void ReplyLinesLargeLf(benchmark::State &state) {
  replyLinesOf(state, largeLfBody());
}

// The text of any list is at hand: a 64 MiB list takes as long as the document's.
void replyTextOf(benchmark::State &state, std::string_view body) {
  const device::ReplyLines lines = device::bodyLines(body);
  for (auto _ : state) {
    const std::string_view text = device::replyText(lines);
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(text.size());
  }
}

void ReplyTextDocument(benchmark::State &state) {
  replyTextOf(state, testsupport::statusDocument());
}

void ReplyTextLarge(benchmark::State &state) {
  replyTextOf(state, largeBody());
}

BENCHMARK(ExtractDocument)->Unit(benchmark::kMicrosecond);
BENCHMARK(ExtractElementsAtEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(MemmemPassesElementsAtEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplyLinesLargeCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplyLinesLargeLf)->Unit(benchmark::kMillisecond);
BENCHMARK(ReplyLinesInPiecesCrLf)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReplyLinesInPiecesLf)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReplyTextDocument)->Unit(benchmark::kNanosecond);
BENCHMARK(ReplyTextLarge)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
