#pragma once

#include "tavrelpd/data_files.h"

#include <string_view>

namespace tavrelpd {

// Replaces the regular file at `path` with `bytes`, as WriteDataFile promises for the data file.
WriteResult ReplaceFile(std::string_view path, std::string_view bytes);

} // namespace tavrelpd
