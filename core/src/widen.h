#pragma once

#include <variant>

namespace tavrelpd {

// Passes a result on as a wider outcome that holds each of its alternatives.
template <typename Wider, typename... Alternatives>
Wider Widen(const std::variant<Alternatives...> &result) {
    return std::visit([](const auto &alternative) -> Wider { return alternative; }, result);
}

} // namespace tavrelpd
