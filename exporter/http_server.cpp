/*
 * Runs a libmicrohttpd daemon with a thread per connection and hands its requests to an
 * HttpConnection made by the service. A connection passes through onAccept, then onConnection,
 * which hangs a ConnectionState on its socket, then onRequest and onCompleted for its requests,
 * and onConnection again at the close, which deletes the state. The connection guard is told of
 * these steps along the way. The callbacks get the HttpServer as their cls pointer, so its members
 * must be ready before the daemon starts and last until it has stopped.
 */
#include "exporter/http_server.h"

#include "text/ascii_text.h"

#include <array>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <microhttpd.h>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace exporter {

// Keys match exactly, case included. For a=1&b=2&a=3 the key a gives 1 and 3, in that order; an
// absent key gives an empty vector.
std::vector<std::string_view> HttpRequest::arguments(std::string_view key) const {
  std::vector<std::string_view> values;
  for (const auto &[name, value] : query) {
    if (name == key) {
      values.push_back(value);
    }
  }
  return values;
}

// A header that is present but empty gives an empty view, an absent one gives nullopt. Later
// headers of the same name are ignored.
std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
  for (const auto &[each, value] : headers) {
    if (text::equalsIgnoringCase(each, name)) {
      return value;
    }
  }
  return std::nullopt;
}

namespace {

// Made in onConnection and owned through the raw socket context pointer until the connection
// closes. It outlives single requests, so anything counted per request must be reset in onRequest.
struct ConnectionState {
  std::unique_ptr<HttpConnection> connection;
  std::size_t bodyBytes = 0; // of the request being read
};

using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;

MHD_Result collect(void *cls, MHD_ValueKind, const char *key, size_t keySize, const char *value,
                   size_t valueSize) {
  // An argument without an equals sign, as in ?debug, arrives with a null value and is kept as an
  // empty one.
  static_cast<Pairs *>(cls)->emplace_back(std::string_view(key, keySize),
                                          value == nullptr ? std::string_view()
                                                           : std::string_view(value, valueSize));
  return MHD_YES;
}

} // namespace

// Nothing may unwind into libmicrohttpd, a C library: every callback catches everything.
struct HttpServer::Callbacks {
  // Even a log line that fails.
  static void note(const HttpServer &server, std::string_view line) noexcept {
    try {
      server.log_(line);
    } catch (...) {
    }
  }

  // The 500 of a request that could not be answered, made at the start so that it needs no
  // memory when memory is what ran out; one log line says why.
  static MHD_Result internalError(const HttpServer &server, MHD_Connection *connection,
                                  std::string_view why) noexcept {
    note(server, why);
    // libmicrohttpd counts references to a response, so this one object can be queued on many
    // connections at once; the server's own reference goes in the destructor.
    return MHD_queue_response(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, server.internalError_);
  }

  static MHD_Response *newInternalError() {
    static constexpr std::string_view kBody = "internal error\n";
    // The text has static storage, so MHD_RESPMEM_PERSISTENT lets the library use it in place,
    // with no copy and nothing to free.
    MHD_Response *response = MHD_create_response_from_buffer(
        kBody.size(), const_cast<char *>(kBody.data()), MHD_RESPMEM_PERSISTENT);
    if (response == nullptr || MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                                       "text/plain; charset=utf-8") != MHD_YES) {
      MHD_destroy_response(response);
      throw std::runtime_error("the HTTP server did not start: no memory for its replies");
    }
    return response;
  }

  // Shared by all connections, so it must go out through the const overload of send, which copies
  // the body and leaves this object whole.
  static inline const HttpResponse kBodyTooLarge{
      413, "text/plain; charset=utf-8", "request body too large\n", {}};

  // Judges the Content-Length header before any body is read. Without the header it returns false,
  // and onRequest counts the bytes as they come. At the default limit 16384 passes and 16385 does
  // not; a length that does not start with a digit or overflows size_t counts as too large.
  static bool declaredBodyTooLarge(MHD_Connection *connection, std::size_t limit) {
    const char *length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (length == nullptr) {
      return false;
    }
    const std::string_view text(length);
    std::size_t bytes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
    return error != std::errc{} || bytes > limit;
  }

  static bool authorized(MHD_Connection *connection, BasicAuth &auth) {
    char *password = nullptr;
    // This call also fills in password, so secret may only be built after it. Both strings are the
    // library's allocations and must go back through MHD_free; they are null when the request has
    // no Basic credentials.
    const std::unique_ptr<char, decltype(&MHD_free)> user(
        MHD_basic_auth_get_username_password(connection, &password), &MHD_free);
    const std::unique_ptr<char, decltype(&MHD_free)> secret(password, &MHD_free);
    return user != nullptr && secret != nullptr && auth.allows(user.get(), secret.get());
  }

  static HttpResponse unauthorized() {
    return {401,
            "text/plain; charset=utf-8",
            "Unauthorized\n",
            {{MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Basic realm=\"qx40-exporter\""}}};
  }

  // The views point into memory libmicrohttpd keeps for this request, so an HttpConnection must
  // copy whatever it wants to keep after answer returns.
  static HttpRequest request(MHD_Connection *connection, const char *url, const char *method) {
    HttpRequest request{method, url, {}, {}};
    MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, collect, &request.query);
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, collect, &request.headers);
    return request;
  }

  // Called by libmicrohttpd when the last reference to the response goes, which can be well after
  // send has returned.
  static void freeBody(void *body) { delete static_cast<std::string *>(body); }

  // The reply's body is handed to libmicrohttpd, not copied.
  static MHD_Response *responseOwning(std::string &&body) {
    // The string moves to the heap before its data pointer is taken, because a short string holds
    // its characters inside the object itself. The unique_ptr lets go only once a response exists,
    // so a failed creation still frees the body.
    auto owned = std::make_unique<std::string>(std::move(body));
    MHD_Response *response = MHD_create_response_from_buffer_with_free_callback_cls(
        owned->size(), owned->data(), &freeBody, owned.get());
    if (response != nullptr) {
      owned.release();
    }
    return response;
  }

  // Only the body is moved out; queue still reads the status, content type and headers from reply.
  static MHD_Result send(MHD_Connection *connection, HttpResponse &&reply) {
    return queue(connection, reply, responseOwning(std::move(reply.body)));
  }

  static MHD_Result send(MHD_Connection *connection, const HttpResponse &reply) {
    return queue(connection, reply,
                 MHD_create_response_from_buffer(reply.body.size(),
                                                 const_cast<char *>(reply.body.data()),
                                                 MHD_RESPMEM_MUST_COPY));
  }

  // Takes over the caller's reference to response. A null response means that it could not be
  // created; the MHD_NO then makes libmicrohttpd close the connection.
  static MHD_Result queue(MHD_Connection *connection, const HttpResponse &reply,
                          MHD_Response *response) {
    if (response == nullptr) {
      return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    for (const auto &[name, value] : reply.headers) {
      MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    const MHD_Result queued = MHD_queue_response(connection, reply.status, response);
    // The queue holds a reference of its own, so this drops only ours; if queueing failed, it
    // frees the response at once.
    MHD_destroy_response(response);
    return queued;
  }

  // Called first once the head is in, then for each piece of the body, then once more with no
  // piece: the answer goes out on that last call, since libmicrohttpd closes a connection that
  // was answered on the first one. A body is read and dropped, up to the limit.
  static MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *url,
                              const char *method, const char *, const char *, size_t *uploadSize,
                              void **requestContext) {
    auto &server = *static_cast<HttpServer *>(cls);
    const MHD_ConnectionInfo *info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    auto *state = static_cast<ConnectionState *>(info->socket_context);
    if (state == nullptr) {
      return MHD_queue_response(connection, MHD_HTTP_INTERNAL_SERVER_ERROR,
                                server.internalError_); // its start was logged
    }
    try {
      // libmicrohttpd hands in a null context at the start of each request. The state pointer
      // serves as the mark that the first call is over.
      if (*requestContext == nullptr) {
        *requestContext = state;
        // A kept-alive connection brings the same state to its next request, which must not
        // inherit the last one's count.
        state->bodyBytes = 0;
        if (declaredBodyTooLarge(connection, server.limits_.requestBytes)) {
          return send(connection, kBodyTooLarge);
        }
        return MHD_YES;
      }
      if (*uploadSize != 0) {
        // The piece is counted here and then reported as consumed by zeroing the size; bytes left
        // unconsumed would be offered again.
        state->bodyBytes += *uploadSize;
        *uploadSize = 0;
        // A chunked body gives no size first: past the limit, the connection is dropped.
        return state->bodyBytes <= server.limits_.requestBytes ? MHD_YES : MHD_NO;
      }
      // Reached only once the head and any body are in. The guard hears of it before the answer is
      // worked out, which may take long.
      server.guard_.requestIn(connection);
      // One snapshot serves the whole answer, so the users and the extra headers come from the
      // same configuration even if a reload happens meanwhile.
      const std::shared_ptr<WebSecurity> security =
          server.web_ != nullptr ? server.web_->current() : nullptr;
      // The login is checked first: a request that fails it never reaches the service.
      HttpResponse response = security && security->auth && !authorized(connection, *security->auth)
                                  ? unauthorized()
                                  : state->connection->answer(request(connection, url, method));
      // The configured headers go on the 401 as well, but not on the 413 or the prepared 500,
      // which leave by other paths.
      if (security) {
        response.headers.insert(response.headers.end(), security->headers.begin(),
                                security->headers.end());
      }
      return send(connection, std::move(response));
    } catch (const std::bad_alloc &) {
      // Caught ahead of std::exception, its base class, so that the message can be a plain
      // literal: joining strings here would need the memory that has just run out.
      return internalError(server, connection, "a request failed with a 500: out of memory");
    } catch (const std::exception &error) {
      return internalError(server, connection,
                           std::string("a request failed with a 500: ") + error.what());
    } catch (...) {
      return internalError(server, connection,
                           "a request failed with a 500: an exception of no known type");
    }
  }

  static MHD_Result onAccept(void *cls, const sockaddr *, socklen_t) {
    auto &server = *static_cast<HttpServer *>(cls);
    try {
      return server.guard_.admit() ? MHD_YES : MHD_NO;
    } catch (...) {
      note(server, "a new connection is refused: no memory to take it on");
      return MHD_NO;
    }
  }

  static void onConnection(void *cls, MHD_Connection *connection, void **socketContext,
                           MHD_ConnectionNotificationCode code) {
    auto &server = *static_cast<HttpServer *>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      // With no state, the connection's first request is a 500.
      try {
        // The state is released into the socket context as the last step. If any step before it
        // throws, the unique_ptr frees the state and the context stays null, which onRequest
        // answers with a 500.
        auto state = std::make_unique<ConnectionState>();
        state->connection = server.service_.connect();
        if (server.web_ != nullptr) {
          // The copy keeps the settings alive after the temporary from current() is gone. Only
          // this connection's session gets them; open connections keep what they started with.
          if (const auto tls = server.web_->current()->tls) {
            tls->apply(MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION)
                           ->tls_session);
          }
        }
        const MHD_ConnectionInfo *info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        server.guard_.opened(connection, info->connect_fd);
        *socketContext = state.release();
      } catch (const std::exception &error) {
        note(server, std::string("a new connection cannot be served: ") + error.what());
      } catch (...) {
        note(server, "a new connection cannot be served: an exception of no known type");
      }
    } else {
      try {
        // Also runs for a connection whose start failed before opened was called. Deleting its
        // null state below does nothing.
        server.guard_.closed(connection);
      } catch (...) {
        note(server, "a closed connection was not struck off: its lock failed");
      }
      delete static_cast<ConnectionState *>(*socketContext);
      *socketContext = nullptr;
    }
  }

  // Runs when a request ends, however it ended. The ConnectionState stays, since a kept-alive
  // connection needs it for its next request.
  static void onCompleted(void *cls, MHD_Connection *connection, void **,
                          MHD_RequestTerminationCode) {
    auto &server = *static_cast<HttpServer *>(cls);
    try {
      server.guard_.answered(connection);
    } catch (...) {
      note(server, "an answered connection was not marked idle: its lock failed");
    }
  }

  static void onError(void *cls, const char *format, va_list arguments) {
    std::array<char, 512> text{};
    // A message longer than 511 characters is cut to fit. Trailing line breaks are then stripped,
    // as the log gets whole lines.
    std::vsnprintf(text.data(), text.size(), format, arguments);
    std::string_view line(text.data());
    while (line.ends_with('\n')) {
      line.remove_suffix(1);
    }
    try {
      static_cast<HttpServer *>(cls)->libraryLog_(line);
    } catch (...) {
    }
  }
};

// The log parameter is moved into log_, so libraryLog_ and guard_ are built from the member, which
// the class must go on declaring ahead of them.
HttpServer::HttpServer(ListeningSocket &socket, HttpService &service, process::LogLine log,
                       ServerLimits limits, WebConfigSource *web)
    : service_(service), web_(web), log_(std::move(log)), limits_(limits),
      libraryLog_(log_, "libmicrohttpd", 5), internalError_(Callbacks::newInternalError()),
      guard_(limits.connections, limits.requestDeadline, log_,
             [&service](TurnedAway why) { service.turnedAway(why); }) {
  unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG;
  // TLS is on or off for the server's life; its settings are each new connection's own.
  const std::shared_ptr<const TlsSettings> tls = web != nullptr ? web->current()->tls : nullptr;
  std::vector<MHD_OptionItem> tlsOptions;
  if (tls) {
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES) {
      // The destructor does not run when a constructor throws, so each throw in this body must
      // first release the response itself.
      MHD_destroy_response(internalError_);
      throw std::runtime_error("the HTTP server did not start: this libmicrohttpd has no TLS");
    }
    flags |= MHD_USE_TLS;
    tlsOptions = {
        {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char *>(tls->keyPem().c_str())},
        {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char *>(tls->certificatePem().c_str())},
        {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char *>(tls->priorities().c_str())},
    };
  }
  // The terminator is always there, so without TLS the array is valid with no other entry.
  tlsOptions.push_back({MHD_OPTION_END, 0, nullptr});
  // Taken only after the TLS check that can throw: until here the socket object still closes the
  // descriptor, from here on this constructor must.
  const int descriptor = socket.release();
  using ErrorLogger = void (*)(void *, const char *, va_list);
  // libmicrohttpd's own limit stays above the guard's, which counts and logs what it refuses.
  const unsigned hardLimit = limits.connections + 64;
  // These are C variadic arguments, so nothing converts them: the limits must keep the exact types
  // the library reads, unsigned int for the connection limit and timeout, size_t for memory and
  // stack. The port 0 is not used, as a listening socket is passed. With the default 2048
  // connections, hardLimit is 2112.
  daemon_ = MHD_start_daemon(
      flags, 0, &Callbacks::onAccept, this, &Callbacks::onRequest, this, MHD_OPTION_EXTERNAL_LOGGER,
      static_cast<ErrorLogger>(&Callbacks::onError), this, MHD_OPTION_LISTEN_SOCKET,
      static_cast<MHD_socket>(descriptor), MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::onConnection,
      this, MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::onCompleted, this, MHD_OPTION_CONNECTION_LIMIT,
      hardLimit, MHD_OPTION_CONNECTION_TIMEOUT, limits.idleSeconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.requestBytes, MHD_OPTION_THREAD_STACK_SIZE,
      limits.threadStack, MHD_OPTION_STRICT_FOR_CLIENT, 1, MHD_OPTION_ARRAY, tlsOptions.data(),
      MHD_OPTION_END);
  if (daemon_ == nullptr) {
    ::close(descriptor);
    MHD_destroy_response(internalError_);
    throw std::runtime_error("the HTTP server did not start");
  }
}

HttpServer::~HttpServer() {
  // Must come before the daemon is stopped, which waits for the connection threads: a request
  // still waiting on something would hold it up. The prepared 500 goes last, since callbacks may
  // queue it until then.
  service_.stopping();
  MHD_stop_daemon(daemon_);
  MHD_destroy_response(internalError_);
}

} // namespace exporter
