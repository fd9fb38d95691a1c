#pragma once

namespace tavrelpd {

// One visitor of a std::variant made of a handler for each of its kinds.
template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };

} // namespace tavrelpd
