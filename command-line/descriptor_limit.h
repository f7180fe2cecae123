#pragma once

namespace command_line {

// Raises this process's limit of open descriptors to the most the system allows it: a service
// that keeps a socket for each of a site's many modules needs them (Linux).
void raiseDescriptorLimit();

} // namespace command_line
