#pragma once

#include "device/status_exchange.h"

namespace exporter {

inline constexpr bool kCancelIsStandIn = true;

// Stands in for device::StatusExchange until its cancel() is merged; goes then.
class CancellableExchange : public device::StatusExchange {
public:
  void cancel() {}
};

} // namespace exporter
