#pragma once

#include <asio/io_context.hpp>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace mqtt {

// One blocking lookup of a host name: its address as a URL's host takes it ("192.0.2.1",
// "[2001:db8::1]"), or nothing when the name does not resolve.
using ResolveName = std::function<std::optional<std::string>(const std::string &name)>;

// The system's resolver: IPv4 addresses first, IPv6 ones when the name has none.
std::optional<std::string> systemResolve(const std::string &name);

// The addresses of the modules given by name. The system resolver answers one question at a
// time per caller, and a name server that is slow for one name must not hold up the others: each
// name is looked up on a thread of its own, and one lookup per name runs at a time. A name that
// resolved keeps its address until a poll of it fails (forget) or the configuration is loaded
// again (forgetAll). On the io_context's thread.
class HostLookup {
public:
  explicit HostLookup(asio::io_context &io, ResolveName resolve = systemResolve);
  ~HostLookup(); // answers still under way are dropped; their threads end by themselves
  HostLookup(const HostLookup &) = delete;
  HostLookup &operator=(const HostLookup &) = delete;

  using Found = std::function<void(std::optional<std::string> address)>;
  // An address written out, or one known, is given at once, inside find(); any other comes later
  // on the io_context's thread.
  void find(const std::string &host, Found found);
  void forget(const std::string &host);
  void forgetAll();

private:
  // What a lookup's thread shares with this object: it answers only while the object lives.
  struct Shared {
    std::mutex mutex;
    HostLookup *owner;
  };
  void lookUp(const std::string &host); // on a thread of its own
  void answered(const std::string &name, std::optional<std::string> address);

  asio::io_context &io_;
  const ResolveName resolve_;
  const std::shared_ptr<Shared> shared_;
  std::map<std::string, std::string, std::less<>> known_;
  std::map<std::string, std::vector<Found>, std::less<>> waiting_; // the names being looked up
};

} // namespace mqtt
