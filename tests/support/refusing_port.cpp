/*
 * Binds an Asio socket to port 0 of the loopback address and reads back the port the system chose.
 */
#include "refusing_port.h"

#include <stdexcept>

namespace testsupport {

RefusingPort::RefusingPort() : socket_(io_) {
  std::error_code error;
  socket_.open(asio::ip::tcp::v4(), error);
  if (!error) {
    socket_.bind({asio::ip::address_v4::loopback(), 0}, error);
  }
  if (error) {
    throw std::runtime_error("cannot bind a port on 127.0.0.1");
  }
  port_ = socket_.local_endpoint().port();
}

} // namespace testsupport
