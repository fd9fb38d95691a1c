#pragma once

#include "tavrelpd/data_files.h"

#include <cstring>
#include <string>
#include <string_view>

namespace tavrelpd {

// A write's failure at `step`, with what the system said.
inline WriteFailed Failure(std::string_view step, int error) {
    return WriteFailed{std::string(step) + ": " + std::strerror(error)};
}

} // namespace tavrelpd
