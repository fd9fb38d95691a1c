#pragma once

// Rows of a GoogleTest table that carry their own names: a failure prints the row's name rather
// than its bytes, and each row's test is named after it.

#include <ostream>
#include <string>

namespace tavrelpd::testing {

template <typename Case>
concept NamedCase = requires(const Case &row) {
    { row.name } -> std::convertible_to<std::string>;
};

// For INSTANTIATE_TEST_SUITE_P: the row's own name.
inline constexpr auto kRowName = [](const auto &info) { return info.param.name; };

} // namespace tavrelpd::testing

namespace tavrelpd {

template <testing::NamedCase Case> void PrintTo(const Case &row, std::ostream *out) {
    *out << row.name;
}

} // namespace tavrelpd
