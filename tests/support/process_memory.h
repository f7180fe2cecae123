#pragma once

namespace testsupport {

// The most memory the process `pid` has held resident so far (VmHWM of /proc/PID/status), in
// KiB: the peak since it started, however short, with no sampling to miss it. Linux.
long peakResidentKiB(int pid);

// The most a program may hold at its peak while it cuts off a module's oversized reply, in KiB:
// 64 MiB. AddressSanitizer's shadow memory and quarantine add to every program built with it
// (the test suite's programs are built alike), so there 256 MiB, which a reply of 512 MiB or
// more held whole still goes past.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr long kOversizedReplyPeakKiB = 256 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr long kOversizedReplyPeakKiB = 256 * 1024;
#else
inline constexpr long kOversizedReplyPeakKiB = 64 * 1024;
#endif
#else
inline constexpr long kOversizedReplyPeakKiB = 64 * 1024;
#endif

} // namespace testsupport
