#pragma once

#include <asio/io_context.hpp>

namespace device {

// The calling thread's own io_context, made on the thread's first exchange and kept until the
// thread ends: building a reactor for every call costs three descriptors and a dozen system
// calls. It carries nothing of one exchange into the next, because every socket an exchange
// opens is closed, and every operation it starts has run its handler, before the call returns.
asio::io_context &threadIoContext();

} // namespace device
