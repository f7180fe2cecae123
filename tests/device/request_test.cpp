#include "device/endpoint_lookup.h"
#include "device/request.h"
#include "device/url_parts.h"
#include "request_tail.h"

#include <asio/ip/address.hpp>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

struct RequestCase {
  const char *name;
  std::string url;
  std::string request;
};

const RequestCase kRequests[] = {
    {"DefaultPort", "http://192.168.0.50:9696/current_state.xml?pw=admin",
     "GET /current_state.xml?pw=admin HTTP/1.0\r\nHost: 192.168.0.50:9696\r\n" + kRequestTail},
    {"Port80Omitted", "http://192.168.0.50:80/current_state.xml?pw=admin",
     "GET /current_state.xml?pw=admin HTTP/1.0\r\nHost: 192.168.0.50\r\n" + kRequestTail},
    {"PortWithLeadingZeroKept", "http://device:080/current_state.xml?pw=",
     "GET /current_state.xml?pw= HTTP/1.0\r\nHost: device:080\r\n" + kRequestTail},
    {"EmptyAddressIsLocalhost", "http://:9696/current_state.xml?pw=",
     "GET /current_state.xml?pw= HTTP/1.0\r\nHost: localhost:9696\r\n" + kRequestTail},
    {"Ipv6InBrackets", "http://[fe80::1]:9696/current_state.xml?pw=x",
     "GET /current_state.xml?pw=x HTTP/1.0\r\nHost: [fe80::1]:9696\r\n" + kRequestTail},
    {"Ipv6Port80", "http://[::1]:80/current_state.xml?pw=x",
     "GET /current_state.xml?pw=x HTTP/1.0\r\nHost: [::1]\r\n" + kRequestTail},
    {"PasswordVerbatim", "http://10.0.0.5:9696/current_state.xml?pw=a b&c#d?e/f@g%41%",
     "GET /current_state.xml?pw=a b&c#d?e/f@g%41% HTTP/1.0\r\nHost: 10.0.0.5:9696\r\n" +
         kRequestTail},
    {"PasswordUtf8Bytes", "http://10.0.0.5:9696/current_state.xml?pw=gr\xc3\xbc\xc3\x9f",
     "GET /current_state.xml?pw=gr\xc3\xbc\xc3\x9f HTTP/1.0\r\nHost: 10.0.0.5:9696\r\n" +
         kRequestTail},
    {"AddressWithSlash", "http://10.0.0.5/x:9696/current_state.xml?pw=1",
     "GET /x:9696/current_state.xml?pw=1 HTTP/1.0\r\nHost: 10.0.0.5\r\n" + kRequestTail},
    {"UserAndSecret", "http://admin:p%40ss@10.0.0.5:9696/current_state.xml?pw=x",
     "GET /current_state.xml?pw=x HTTP/1.0\r\nHost: 10.0.0.5:9696\r\n"
     "Authorization: Basic YWRtaW46cEBzcw==\r\n" +
         kRequestTail},
    {"UserWithoutSecret", "http://admin@10.0.0.5:9696/current_state.xml?pw=x",
     "GET /current_state.xml?pw=x HTTP/1.0\r\nHost: 10.0.0.5:9696\r\n"
     "Authorization: Basic YWRtaW46\r\n" +
         kRequestTail},
    {"EmptyUserSendsNoAuthorization", "http://:secret@10.0.0.5:9696/current_state.xml?pw=x",
     "GET /current_state.xml?pw=x HTTP/1.0\r\nHost: 10.0.0.5:9696\r\n" + kRequestTail},
    {"NoPathIsRoot", "10.0.0.5", "GET / HTTP/1.0\r\nHost: 10.0.0.5\r\n" + kRequestTail},
};

class RequestComposition : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestComposition, GivesExactBytes) {
  EXPECT_EQ(device::composeRequest(device::splitUrl(GetParam().url)), GetParam().request);
}

INSTANTIATE_TEST_SUITE_P(Urls, RequestComposition, testing::ValuesIn(kRequests),
                         [](const auto &info) { return std::string(info.param.name); });

// Address texts that split into something that cannot be connected to.
struct SplitCase {
  const char *name;
  std::string url;
  std::string host;
  std::string port;
  std::string target;
};

const SplitCase kSplits[] = {
    {"AddressWithScheme", "http://http://10.0.0.5:9696:9696/current_state.xml?pw=", "http", "",
     "//10.0.0.5:9696:9696/current_state.xml?pw="},
    {"AddressWithPort", "http://10.0.0.5:8080:9696/current_state.xml?pw=", "10.0.0.5", "8080:9696",
     "/current_state.xml?pw="},
    {"Ipv6WithoutBrackets", "http://fe80::1:9696/current_state.xml?pw=", "fe80", ":1:9696",
     "/current_state.xml?pw="},
    {"EmptyPort", "http://10.0.0.5:/current_state.xml?pw=", "10.0.0.5", "",
     "/current_state.xml?pw="},
    {"AtInPasswordIsNoUserInfo", "http://10.0.0.5:9696/current_state.xml?pw=a@b", "10.0.0.5",
     "9696", "/current_state.xml?pw=a@b"},
};

class UrlSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(UrlSplit, FindsHostPortAndTarget) {
  const auto parts = device::splitUrl(GetParam().url);
  EXPECT_EQ(parts.host, GetParam().host);
  EXPECT_EQ(parts.port, GetParam().port);
  EXPECT_EQ(parts.target, GetParam().target);
  EXPECT_EQ(parts.user, "");
}

INSTANTIATE_TEST_SUITE_P(Urls, UrlSplit, testing::ValuesIn(kSplits),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PercentDecode, DecodesOnlyWholeEscapes) {
  EXPECT_EQ(device::percentDecode("p%40ss%3a%2F"), "p@ss:/");
  EXPECT_EQ(device::percentDecode("%e2%82%ac"), "\xe2\x82\xac");
  EXPECT_EQ(device::percentDecode("100%"), "100%");
  EXPECT_EQ(device::percentDecode("%4"), "%4");
  EXPECT_EQ(device::percentDecode("%zz%%41"), "%zz%A");
}

TEST(Base64, MatchesStandardVectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe", "//4="},
      {std::string("\0\0\0", 3), "AAAA"},
  };
  for (const auto &[bytes, encoded] : vectors) {
    EXPECT_EQ(device::base64Encode(bytes), encoded) << bytes;
  }
}

TEST(PortNumber, AcceptsOnlyUsablePorts) {
  EXPECT_EQ(device::portNumber("9696"), std::optional<std::uint16_t>(9696));
  EXPECT_EQ(device::portNumber("65535"), std::optional<std::uint16_t>(65535));
  EXPECT_EQ(device::portNumber("0080"), std::optional<std::uint16_t>(80));
  EXPECT_EQ(device::portNumber("http"), std::optional<std::uint16_t>(80));
  for (const char *unusable : {"", "0", "65536", "70000", "99999999999999999999", "-1", "+80",
                               " 80", "80 ", "9696:9696", "no-such-service"}) {
    EXPECT_EQ(device::portNumber(unusable), std::nullopt) << unusable;
  }
}

// The resolver is played by a script here: no name server is asked.
TEST(FirstAddress, AsksForIpv6OnlyWhenTheHostHasNoIpv4Address) {
  using asio::ip::tcp;
  const tcp::endpoint ipv4(asio::ip::make_address("192.0.2.7"), 9696);
  const tcp::endpoint ipv6(asio::ip::make_address("2001:db8::7"), 9696);
  const struct {
    const char *name;
    device::LookupAnswer ipv4Answer;
    std::vector<int> askedFamilies;
    std::optional<tcp::endpoint> chosen;
  } cases[] = {
      {"has IPv4", {{}, ipv4}, {AF_INET}, ipv4},
      {"no such name", {asio::error::host_not_found, {}}, {AF_INET, AF_INET6}, ipv6},
      {"no address of that kind", {asio::error::no_data, {}}, {AF_INET, AF_INET6}, ipv6},
      {"empty answer", {{}, {}}, {AF_INET, AF_INET6}, ipv6},
      // Asking again would block the window for a second resolver timeout.
      {"name server timed out", {asio::error::host_not_found_try_again, {}}, {AF_INET}, {}},
      {"name server failed", {asio::error::no_recovery, {}}, {AF_INET}, {}},
  };
  for (const auto &row : cases) {
    std::vector<int> asked;
    std::optional<tcp::endpoint> chosen;
    int answers = 0;
    device::firstAddress(
        [&](tcp protocol, const device::AddressAnswered &answered) {
          asked.push_back(protocol.family());
          answered(protocol == tcp::v4() ? row.ipv4Answer : device::LookupAnswer{{}, ipv6});
        },
        [&](std::optional<tcp::endpoint> found) {
          chosen = found;
          ++answers;
        });
    EXPECT_EQ(answers, 1) << row.name;
    EXPECT_EQ(asked, row.askedFamilies) << row.name;
    EXPECT_EQ(chosen, row.chosen) << row.name;
  }
}

} // namespace
