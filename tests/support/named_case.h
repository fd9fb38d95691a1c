#pragma once

// Rows of a GoogleTest table that carry their own names: a failure prints the row's name rather
// than its bytes, and each row's test is named after it. A row is a struct that begins with its
// name: struct WriteCase : testing::NamedRow { ... }, written {{"Name"}, ...}.

#include <concepts>
#include <ostream>
#include <string>

namespace tavrelpd::testing {

struct NamedRow {
    std::string name;
};

// Found by GoogleTest through the row's base, and chosen over its own printer as the more
// particular of the two.
template <std::derived_from<NamedRow> Row> void PrintTo(const Row &row, std::ostream *out) {
    *out << row.name;
}

// For INSTANTIATE_TEST_SUITE_P: each row's test is named after the row.
inline constexpr auto kRowName = [](const auto &info) { return info.param.name; };

} // namespace tavrelpd::testing
