#pragma once

#include "tavrelpd/fingerprint.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <sys/stat.h>

namespace tavrelpd {

// The whole of a regular file in the current folder, never through a link at its name, or nothing
// if it is not one or cannot be read. A named pipe, a device, a socket or a directory is never
// read: the program would hang on some of them and read for ever from others. `Text` is a string
// of bytes: a data text or the readme. `seen`, if given, gets what the file was as it was read.
template <typename Text>
std::optional<Text> ReadRegularFile(const std::string &name, struct stat *seen = nullptr);
// The same of a file already open.
template <typename Text> std::optional<Text> ReadRegularFile(int fd);

// There is nothing by that name.
struct Absent {};
// Something is there, but it is not a regular file that could be read to its end.
struct Unread {
    std::string reason;
    bool refusedLink = false; // a link on its way that another user could have made
};
using FileLook = std::variant<Fingerprint, Absent, Unread>;

// The fingerprint of the bytes of a regular file already open, taken as they are read, without
// holding them.
FileLook LookAtRegularFile(int fd);

} // namespace tavrelpd
