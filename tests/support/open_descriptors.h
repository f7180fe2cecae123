#pragma once

namespace testsupport {

// How many descriptors this process holds right now (/proc/self/fd).
long openDescriptors();

} // namespace testsupport
