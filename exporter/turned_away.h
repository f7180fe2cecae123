#pragma once

namespace exporter {

// Why the server turned a connection away unserved.
enum class TurnedAway {
  overLimit,   // refused: the connections were all taken
  slowRequest, // closed: no complete request in time
};

} // namespace exporter
