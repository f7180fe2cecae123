#pragma once

namespace monitor {

// Shows the standard busy cursor for as long as it lives, so that it is restored on every path
// out of a blocking call.
class BusyCursor {
public:
  BusyCursor();
  ~BusyCursor();
  BusyCursor(const BusyCursor &) = delete;
  BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace monitor
