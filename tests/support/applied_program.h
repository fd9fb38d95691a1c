#pragma once

// What the test program that stands in for a user tells its tests.

namespace tavrelpd::testing {

// The status the test program ends with when it stands in for a display that went away: Qt then
// calls exit() with a status of its own, which a successful restore leaves as it is.
inline constexpr int kLostDisplayStandIn = 70;

} // namespace tavrelpd::testing
