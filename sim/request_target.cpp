/*
 * Chooses the page by cutting views out of the request head, first the request line, then the
 * target, then path and query; a head without a line or with a method other than GET leaves an
 * empty target, which ends as notFound.
 */
#include "sim/request_target.h"

namespace sim {
namespace {

constexpr std::string_view kStatusPath = "/current_state.xml";
constexpr std::string_view kPasswordPrefix = "pw=";

std::string_view requestLine(std::string_view head) {
  const auto start = head.find_first_not_of("\r\n");
  if (start == std::string_view::npos) {
    return {};
  }
  head.remove_prefix(start);
  return head.substr(0, head.find_first_of("\r\n"));
}

// The target is everything between the method and the version, so a password holding a
// space still arrives whole.
std::string_view requestTarget(std::string_view line) {
  const auto afterMethod = line.find(' ');
  if (afterMethod == std::string_view::npos || line.substr(0, afterMethod) != "GET") {
    return {};
  }
  auto target = line.substr(afterMethod + 1);
  // The last space is the one before the version: "/current_state.xml?pw=a b HTTP/1.1" loses only
  // " HTTP/1.1". Without a version the target stays whole, spaces included.
  const auto beforeVersion = target.rfind(' ');
  if (beforeVersion != std::string_view::npos &&
      target.substr(beforeVersion + 1).starts_with("HTTP/")) {
    target = target.substr(0, beforeVersion);
  }
  return target;
}

} // namespace

RequestedPage requestedPage(std::string_view requestHead, std::string_view password) {
  const auto target = requestTarget(requestLine(requestHead));
  const auto question = target.find('?');
  // Without a question mark the position is npos, and substr then compares the whole target.
  if (target.substr(0, question) != kStatusPath) {
    return RequestedPage::notFound;
  }
  const auto query =
      question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
  if (query.starts_with(kPasswordPrefix) && query.substr(kPasswordPrefix.size()) == password) {
    return RequestedPage::statusDocument;
  }
  return RequestedPage::loginPage;
}

} // namespace sim
