/*
 * Turns a module's host into an address without blocking the io_context's thread. find() answers
 * at once for written-out and remembered hosts; otherwise it queues the caller in waiting_, and
 * the first caller for a name starts a detached thread. That thread posts its result back, and
 * answered() remembers it and calls the queued callers. Both maps are used on the io_context's
 * thread alone, so they need no lock; the mutex in Shared guards the owner pointer that the lookup
 * threads read.
 */
#include "mqtt/host_lookup.h"

#include <arpa/inet.h>
#include <asio/post.hpp>
#include <netdb.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace mqtt {
namespace {

// A leading '[' is taken as a bracketed IPv6 address without parsing it; an IPv6 address without
// brackets gives false and goes through the resolver.
bool writtenOut(const std::string &host) {
  unsigned char address[sizeof(in_addr)];
  return host.starts_with('[') || ::inet_pton(AF_INET, host.c_str(), address) == 1;
}

std::optional<std::string> firstOfFamily(const std::string &name, int family, int &error) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  error = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
  if (error != 0) {
    return std::nullopt;
  }
  char text[INET6_ADDRSTRLEN] = {};
  const void *bytes =
      family == AF_INET
          ? static_cast<const void *>(&reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr)
          : static_cast<const void *>(&reinterpret_cast<sockaddr_in6 *>(found->ai_addr)->sin6_addr);
  const bool written = ::inet_ntop(family, bytes, text, sizeof text) != nullptr;
  ::freeaddrinfo(found);
  if (!written) {
    return std::nullopt;
  }
  if (family == AF_INET) {
    return std::string(text);
  }
  std::string bracketed(1, '[');
  bracketed.append(text).push_back(']');
  return bracketed;
}

} // namespace

std::optional<std::string> systemResolve(const std::string &name) {
  int error = 0;
  if (auto address = firstOfFamily(name, AF_INET, error)) {
    return address;
  }
  if (error == EAI_AGAIN) {
    return std::nullopt; // a name server that did not answer: asking again only waits again
  }
  return firstOfFamily(name, AF_INET6, error);
}

HostLookup::HostLookup(asio::io_context &io, ResolveName resolve)
    : io_(io), resolve_(std::move(resolve)), shared_(std::make_shared<Shared>()) {
  shared_->owner = this;
}

HostLookup::~HostLookup() {
  // A lookup's thread holds this mutex while it posts, so the destructor waits for that post, and
  // no thread uses the io_context once owner is null.
  const std::lock_guard lock(shared_->mutex);
  shared_->owner = nullptr;
}

void HostLookup::find(const std::string &host, Found found) {
  if (writtenOut(host)) {
    found(host);
    return;
  }
  if (const auto at = known_.find(host); at != known_.end()) {
    found(at->second);
    return;
  }
  auto [at, first] = waiting_.try_emplace(host);
  at->second.push_back(std::move(found));
  if (!first) {
    return; // its lookup is under way
  }
  try {
    lookUp(host);
  } catch (const std::system_error &) { // no thread to be had: this poll fails, the next asks again
    answered(host, std::nullopt);
  }
}

void HostLookup::lookUp(const std::string &host) {
  // Detached: a lookup the system takes long over must not hold up a stop either.
  std::thread([shared = shared_, resolve = resolve_, &io = io_, name = host] {
    std::optional<std::string> address = resolve(name);
    const std::lock_guard lock(shared->mutex);
    if (shared->owner != nullptr) {
      asio::post(io, [weak = std::weak_ptr(shared), name, address = std::move(address)] {
        // Asked again here because the object can be destroyed between the post and this handler's
        // run.
        if (const auto alive = weak.lock(); alive && alive->owner != nullptr) {
          alive->owner->answered(name, address);
        }
      });
    }
  }).detach();
}

void HostLookup::answered(const std::string &name, std::optional<std::string> address) {
  const auto at = waiting_.find(name);
  if (at == waiting_.end()) {
    return;
  }
  // The callers are moved out and the entry erased before the first call: a callback may call
  // find() for the same name, which must not touch the list being walked or join a lookup that has
  // ended.
  const std::vector<Found> callers = std::move(at->second);
  waiting_.erase(at);
  if (address) {
    known_[name] = *address;
  }
  for (const Found &found : callers) {
    found(address);
  }
}

void HostLookup::forget(const std::string &host) {
  known_.erase(host);
}

void HostLookup::forgetAll() {
  known_.clear();
}

} // namespace mqtt
