#pragma once

namespace testsupport {

// True when this Windows program runs under Wine rather than Windows: for the few cases that
// Wine cannot do, which are skipped there with the reason.
bool runningUnderWine();

} // namespace testsupport
