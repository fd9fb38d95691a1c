#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrelpd {

// The whole of a regular file, or nothing if it is not one or cannot be read. A named pipe, a
// device, a socket or a directory is never read: the program would hang on some of them and read
// for ever from others.
std::optional<std::string> ReadRegularFile(const std::string &name);

// Whether the file is a regular file that holds exactly these bytes, compared as they are read.
bool RegularFileHolds(const std::string &name, std::string_view bytes);

} // namespace tavrelpd
