#pragma once

#include "tavrelpd/data_files.h"

#include <string_view>
#include <vector>

namespace tavrelpd {

// Replaces the file at `path` with the concatenated pieces so that a reader sees either the old
// file whole or the new one whole. A symbolic link is followed and stays a link. Any failure
// leaves the old file as it was and no temporary file behind.
WriteResult ReplaceFile(std::string_view path, const std::vector<std::string_view> &pieces);

} // namespace tavrelpd
