#pragma once

// The one way the program reaches a file by its path, to read it or to write it: one name at a
// time, through trusted links only, so that what was checked is what is read and written.

#include "read_file.h"

#include "tavrelpd/app_state.h"
#include "tavrelpd/data_files.h"
#include "tavrelpd/file_descriptor.h"

#include <string>
#include <string_view>
#include <variant>

#include <sys/stat.h>

namespace tavrelpd {

// Where the file really lives: its folder and its name there, reached one name at a time and
// through trusted links only, so that what was checked is what is written. The rename must
// replace a link's target, not the link.
struct Reached {
    FileDescriptor folder;
    std::string name;
    bool throughALink = false;
};
// A link on the way that is not followed.
struct RefusedLink {
    std::string name;
    WriteFailed Why() const;
};

std::variant<Reached, WriteFailed, RefusedLink> Reach(std::string_view path);

// The old file itself, opened once, so that what is checked and copied is one and the same file.
// Anything but a regular file is refused before it is opened, and never opened.
struct OldFile {
    FileDescriptor file;
    struct stat info {};
};
using Opened = std::variant<OldFile, WriteFailed, std::monostate>;

Opened OpenOldFile(int folder, const std::string &name);

// A regular file open for reading, and which file it is.
struct OpenedFile {
    FileDescriptor file;
    FileIdentity identity;
};
// Opens the regular file at `path` for reading through the same walk a replacement takes, never
// opening anything but a regular file.
std::variant<OpenedFile, Absent, Unread> OpenThroughTrustedWalk(std::string_view path);

} // namespace tavrelpd
