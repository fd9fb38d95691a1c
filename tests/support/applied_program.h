#pragma once

// What the test program that stands in for a user tells its tests.

namespace tavrelpd::testing {

// The status the test program ends with when it stands in for a process that ends itself at once
// (a toolkit's exit() when its display goes away, or an _exit()).
inline constexpr int kExitStandIn = 70;

} // namespace tavrelpd::testing
