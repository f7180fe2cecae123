#pragma once

#include "http_reply.h"
#include "module_state.h"
#include "reading_record.h"
#include "sim_options.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <string>
#include <string_view>

namespace sim {

// Accepts any number of connections on one io_context thread, each served by its own
// coroutine, so an idle or stalled client never holds up the others.
class SimServer {
public:
  // Listens at once; throws std::runtime_error naming the address when that fails.
  SimServer(asio::io_context &io, const SimOptions &options, ReadingRecorder *recorder);

  asio::ip::tcp::endpoint localEndpoint() const { return acceptor_.local_endpoint(); }

  void start();

private:
  asio::awaitable<void> acceptConnections();
  asio::awaitable<void> serve(asio::ip::tcp::socket socket);
  asio::awaitable<void> answer(asio::ip::tcp::socket &socket, const ComposedReply &reply);
  ComposedReply replyTo(std::string_view requestHead);

  const SimOptions &options_;
  ReadingRecorder *recorder_;
  ModuleState module_;
  asio::ip::tcp::acceptor acceptor_;
};

// "127.0.0.1:9696" or "[::1]:9696".
std::string endpointText(const asio::ip::tcp::endpoint &endpoint);

} // namespace sim
