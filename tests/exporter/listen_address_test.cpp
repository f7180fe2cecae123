// The exporter's listening socket: which families it takes, and what it says when it cannot.
#include "exporter/listen_address.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using asio::ip::tcp;

std::uint16_t portOf(const std::string &bound) {
  return static_cast<std::uint16_t>(std::stoul(bound.substr(bound.rfind(':') + 1)));
}

bool connects(const asio::ip::address &address, std::uint16_t port) {
  asio::io_context io;
  tcp::socket socket(io);
  std::error_code error;
  socket.connect(tcp::endpoint(address, port), error);
  return !error;
}

// ":PORT" takes both families on one socket, set so by the program whatever
// net.ipv6.bindv6only says.
TEST(ExporterListen, AnEmptyHostTakesBothFamilies) {
  exporter::ListeningSocket socket(exporter::parseListenAddress(":0"));
  EXPECT_TRUE(socket.boundAddress().starts_with("[::]:")) << socket.boundAddress();
  const int fd = socket.release();
  int v6only = -1;
  socklen_t size = sizeof v6only;
  ASSERT_EQ(::getsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, &size), 0);
  EXPECT_EQ(v6only, 0);
  const std::uint16_t port = portOf(socket.boundAddress());
  EXPECT_TRUE(connects(asio::ip::address_v4::loopback(), port));
  EXPECT_TRUE(connects(asio::ip::address_v6::loopback(), port));
  ::close(fd);
}

TEST(ExporterListen, AHostTakesItsOwnFamilyAndAPortInUseIsSaid) {
  const struct {
    std::string address;
    std::string boundPrefix;
  } cases[] = {{"127.0.0.1:0", "127.0.0.1:"}, {"[::1]:0", "[::1]:"}, {"localhost:0", ""}};
  for (const auto &each : cases) {
    SCOPED_TRACE(each.address);
    const exporter::ListeningSocket socket(exporter::parseListenAddress(each.address));
    EXPECT_TRUE(socket.boundAddress().starts_with(each.boundPrefix)) << socket.boundAddress();
  }
  const exporter::ListeningSocket taken(exporter::parseListenAddress("127.0.0.1:0"));
  const std::string again = taken.boundAddress();
  try {
    const exporter::ListeningSocket second(exporter::parseListenAddress(again));
    ADD_FAILURE() << "a port in use should be refused";
  } catch (const exporter::ListenAddressError &error) {
    EXPECT_EQ(std::string(error.what()), "cannot listen on " + again + ": Address already in use");
  }
  EXPECT_THROW(exporter::ListeningSocket(exporter::parseListenAddress("no-such-host.invalid:0")),
               exporter::ListenAddressError);
}

} // namespace
