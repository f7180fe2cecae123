#pragma once

namespace process {

// Raises this process's limit of open descriptors to the most the system allows it: a server
// that keeps a socket for each of a site's many modules needs them. Does nothing on Windows,
// which has no such limit on sockets.
void raiseDescriptorLimit();

} // namespace process
