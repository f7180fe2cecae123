#pragma once

namespace testsupport {

// The most memory the process `pid` has held resident so far (VmHWM of /proc/PID/status), in
// KiB: the peak since it started, however short, with no sampling to miss it. Linux.
long peakResidentKiB(int pid);

} // namespace testsupport
