#pragma once

#include "module-config/key_table.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace module_config {

// The host of a module's URL from `address`: a host name, an IPv4 address, or an IPv6 address
// (bracketed or not), bracketed as the URL wants it; nothing that would make the URL carry a
// path, a query, user info or a port (which has a key of its own, and is named when given).
std::string urlHost(const KeyValue &address);

// The module's port from `port`, in plain digits.
std::string portNumber(const KeyValue &port);

// The longest exchange a module may take, from `timeout`.
std::chrono::milliseconds moduleTimeout(const KeyValue &timeout);

// The most a module's reply body may hold, from `body_size_limit`; none for 0.
std::optional<std::uint64_t> bodySizeLimit(const KeyValue &limit);

} // namespace module_config
