#include "fault_plan.h"

#include "http_replies.h"

#include <array>
#include <chrono>
#include <vector>

namespace soak {
namespace {

namespace ts = testsupport;
using namespace std::chrono_literals;

constexpr auto kBriefPause = 10ms;
// "HTTP/": a shorter start would not yet be a status line.
constexpr std::size_t kStatusLineStart = 5;
// Weights of none, briefPause, close, reset and stall: stalls cost a whole data wait each.
constexpr std::array<int, 5> kFaultWeights{2, 1, 2, 2, 1};

std::size_t uniform(std::mt19937 &random, std::size_t lowest, std::size_t highest) {
  return std::uniform_int_distribution<std::size_t>(lowest, highest)(random);
}

std::string chunkedReply(std::mt19937 &random, const std::string &document) {
  std::vector<std::size_t> cuts;
  for (std::size_t cut = uniform(random, 1, 1200); cut < document.size();
       cut += uniform(random, 1, 1200)) {
    cuts.push_back(cut);
  }
  return ts::chunkedReply(document, cuts,
                          "Content-Type: text/xml\r\nTransfer-Encoding: chunked\r\n");
}

std::string replyFor(Framing framing, std::mt19937 &random, const std::string &document) {
  switch (framing) {
  case Framing::length:
    return ts::httpReply(document);
  case Framing::chunked:
    return chunkedReply(random, document);
  case Framing::untilClose:
    break;
  }
  return "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n" + document;
}

// The last cut after which the body is still incomplete, or the whole reply for until close.
std::size_t lastBodyCut(Framing framing, const std::string &reply) {
  switch (framing) {
  case Framing::length:
    return reply.size() - 1;
  case Framing::chunked:
    return reply.size() - ts::kLastChunk.size();
  case Framing::untilClose:
    break;
  }
  return reply.size();
}

std::size_t randomCut(std::mt19937 &random, std::size_t headerEnd, std::size_t lastCut) {
  switch (uniform(random, 0, 3)) {
  case 0:
    return 0;
  case 1:
    // Up to the CR LF that ends the last header, short of the empty line.
    return uniform(random, kStatusLineStart, headerEnd - 2);
  default:
    return uniform(random, headerEnd, lastCut);
  }
}

const char *framingName(Framing framing) {
  switch (framing) {
  case Framing::length:
    return "length";
  case Framing::chunked:
    return "chunked";
  case Framing::untilClose:
    break;
  }
  return "until close";
}

const char *faultName(Fault fault) {
  switch (fault) {
  case Fault::none:
    return "no fault";
  case Fault::briefPause:
    return "brief pause";
  case Fault::close:
    return "close";
  case Fault::reset:
    return "reset";
  case Fault::stall:
    break;
  }
  return "stall";
}

} // namespace

FaultPlan randomFaultPlan(std::mt19937 &random, const std::string &document) {
  const auto framing = static_cast<Framing>(uniform(random, 0, 2));
  const auto fault = static_cast<Fault>(
      std::discrete_distribution<int>(kFaultWeights.begin(), kFaultWeights.end())(random));
  const std::string reply = replyFor(framing, random, document);
  const std::size_t headerEnd = reply.find("\r\n\r\n") + 4;
  const bool endsByItself = framing != Framing::untilClose;

  FaultPlan plan{framing, fault, reply.size(), reply.size(), headerEnd, {}, std::nullopt};
  if (fault == Fault::none || fault == Fault::briefPause) {
    if (fault == Fault::none) {
      plan.script = {ts::send(reply)};
    } else {
      plan.cut = uniform(random, 0, reply.size());
      plan.script = {ts::send(reply.substr(0, plan.cut)), ts::pause(kBriefPause),
                     ts::send(reply.substr(plan.cut))};
    }
    // A reply with an end of its own may be followed by a connection kept open.
    plan.script.push_back(endsByItself && uniform(random, 0, 1) == 1 ? ts::hold() : ts::close());
    plan.body = document;
    return plan;
  }

  plan.cut = randomCut(random, headerEnd, lastBodyCut(framing, reply));
  plan.script = {ts::send(reply.substr(0, plan.cut))};
  if (fault == Fault::stall) {
    plan.script.push_back(ts::hold());
    return plan;
  }
  plan.script.push_back(fault == Fault::close ? ts::close() : ts::reset());
  // Only a body read until close may end by close or reset, and then with what came.
  if (!endsByItself && plan.cut >= headerEnd) {
    plan.body = document.substr(0, plan.cut - headerEnd);
  }
  return plan;
}

std::string FaultPlan::describe() const {
  return std::string(framingName(framing)) + " reply of " + std::to_string(replySize) +
         " bytes (body from " + std::to_string(headerEnd) + "), " + faultName(fault) + " after " +
         std::to_string(cut) + " bytes";
}

} // namespace soak
