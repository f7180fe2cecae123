/*
 * Builds the front page as one HTML string from the configured modules. Each module name is used
 * in two forms: percent-encoded byte by byte in the probe link, and repaired to UTF-8 and
 * HTML-escaped in the visible text. Without modules, a sentence takes the place of the list.
 */
#include "exporter/landing_page.h"

#include "text/ascii_text.h"
#include "text/utf8_repair.h"

#include <array>

namespace exporter {
namespace {

std::string htmlEscaped(std::string_view bytes) {
  std::string escaped;
  for (const char c : text::repairedUtf8(bytes)) {
    switch (c) {
    case '&':
      escaped += "&amp;";
      break;
    case '<':
      escaped += "&lt;";
      break;
    case '>':
      escaped += "&gt;";
      break;
    case '"':
      escaped += "&quot;";
      break;
    case '\'':
      escaped += "&#39;";
      break;
    default:
      escaped += c;
    }
  }
  return escaped;
}

// Every byte but the unreserved ones percent-encoded, so the link names the module exactly.
std::string queryEncoded(std::string_view bytes) {
  constexpr std::array<char, 16> hex{'0', '1', '2', '3', '4', '5', '6', '7',
                                     '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  std::string encoded;
  for (const char c : bytes) {
    if (text::isAsciiLetter(c) || text::isAsciiDigit(c) || c == '-' || c == '.' || c == '_' ||
        c == '~') {
      encoded += c;
    } else {
      // char may be signed, and a negative value would index outside hex. A space, 0x20, becomes
      // %20, and 0xE9 becomes %E9.
      const auto byte = static_cast<unsigned char>(c);
      encoded += '%';
      encoded += hex[byte >> 4];
      encoded += hex[byte & 0xF];
    }
  }
  return encoded;
}

} // namespace

std::string landingPage(const ExporterConfig &config) {
  std::string page = "<!DOCTYPE html>\n"
                     "<html lang=\"en\">\n"
                     "<head><meta charset=\"utf-8\"><title>qx40-exporter</title></head>\n"
                     "<body>\n"
                     "<h1>qx40-exporter</h1>\n"
                     "<p><a href=\"/metrics\">The exporter's own metrics</a></p>\n";
  if (config.modules.empty()) {
    page += "<p>The configuration names no module.</p>\n";
  } else {
    page += "<h2>Modules</h2>\n<ul>\n";
    for (const auto &[name, module] : config.modules) {
      // The link is encoded from the name's raw bytes, not from the repaired text, which could
      // name another module. A module "a b&c" links to a%20b%26c and shows as a b&amp;c.
      page += "<li><a href=\"/probe?target=" + htmlEscaped(queryEncoded(name)) + "\">" +
              htmlEscaped(name) + "</a></li>\n";
    }
    page += "</ul>\n";
  }
  page += "</body>\n</html>\n";
  return page;
}

} // namespace exporter
