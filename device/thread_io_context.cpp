#include "device/thread_io_context.h"

namespace device {

asio::io_context &threadIoContext() {
  // One thread at a time runs it, so the scheduler needs no locking.
  thread_local asio::io_context context(1);
  return context;
}

} // namespace device
