#pragma once

#include "sim/http_reply.h"
#include "sim/module_state.h"
#include "sim/reading_record.h"
#include "sim/sim_options.h"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <string>
#include <string_view>

namespace sim {

// One simulated module on its own port. Its connections are coroutines on the io_context that
// every module shares, so an idle, slow or stalled client, or module, never holds up the
// others, and a thousand modules cost a thousand listening sockets and no threads.
class ModuleServer {
public:
  // Listens at once; throws std::runtime_error naming the address when that fails.
  ModuleServer(asio::io_context &io, const asio::ip::tcp::endpoint &endpoint, unsigned module,
               const ModuleBehaviour &behaviour, const std::string &password,
               ReadingRecorder *recorder);

  asio::ip::tcp::endpoint localEndpoint() const { return acceptor_.local_endpoint(); }

  void start();

private:
  asio::awaitable<void> acceptConnections();
  asio::awaitable<void> serve(asio::ip::tcp::socket socket);
  asio::awaitable<void> answer(asio::ip::tcp::socket &socket, const ComposedReply &reply);
  ComposedReply replyTo(std::string_view requestHead);

  ModuleBehaviour behaviour_;
  const std::string &password_;
  ReadingRecorder *recorder_;
  ModuleState module_;
  asio::ip::tcp::acceptor acceptor_;
};

// "127.0.0.1:9696" or "[::1]:9696".
std::string endpointText(const asio::ip::tcp::endpoint &endpoint);

} // namespace sim
