#pragma once

namespace device {

// How the data of a connection ended.
enum class ReadStatus {
  closed, // the peer closed its side in order
  reset,  // the connection broke
  timeout // nothing arrived within the wait
};

} // namespace device
