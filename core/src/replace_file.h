#pragma once

#include "read_file.h"

#include "tavrelpd/data_files.h"
#include "tavrelpd/file_descriptor.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>

namespace tavrelpd {

// Called once the new file, `made`, is whole on disk and before it takes any name, when no file of
// the folder has changed yet: a failure it returns ends the replacement there.
using BeforeNaming = std::function<std::optional<WriteFailed>(const FileIdentity &made)>;

// A regular file open for reading, and which file it is.
struct OpenedFile {
    FileDescriptor file;
    FileIdentity identity;
};
// Opens the regular file at `path` for reading through the same walk a replacement takes: one
// name at a time, through trusted links only, never opening anything but a regular file.
std::variant<OpenedFile, Absent, Unread> OpenThroughTrustedWalk(std::string_view path);

// Replaces the regular file at `path` with the pieces, one after the other, as WriteDataFile
// promises for the data file.
WriteResult ReplaceFile(std::string_view path, std::span<const std::string_view> pieces,
                        std::optional<FileIdentity> *leadsTo,
                        const BeforeNaming &beforeNaming = nullptr);

// The name a replacement gives its new file while it is made beside `target`, and the process
// that made a file of such a name.
std::string TemporaryName(std::string_view target, int attempt);
std::optional<pid_t> MakerOfTemporaryName(std::string_view name, std::string_view target);

// The name a new file took, and the file, open for writing at its end.
struct Created {
    std::string name;
    FileDescriptor file;
};
// Makes a file that did not exist in `folder`, under `name` or, if that is taken and
// `onlyThatName` is not asked for, `name-2`, `name-3` and so on, never following a link; it holds
// the pieces one after the other, whole, on disk, or does not exist.
std::variant<Created, WriteFailed> CreateNewFile(int folder, const std::string &name,
                                                 std::initializer_list<std::string_view> pieces,
                                                 mode_t mode, bool onlyThatName = false);

} // namespace tavrelpd
