#pragma once

#include "tavrelpd/data_files.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tavrelpd {

// Called once the new file, `made`, is whole on disk and before it takes any name, when no file of
// the folder has changed yet: a failure it returns ends the replacement there. `marked`: the file
// carries the mark that was asked for.
using BeforeNaming =
    std::function<std::optional<WriteFailed>(const FileIdentity &made, bool marked)>;
// The bytes that the new file `made` is to carry in its mark attribute (kMarkAttribute), synced
// with it; nothing for none.
using MarkOf = std::function<std::optional<std::string>(const FileIdentity &made)>;

// Replaces the regular file at `path` with the pieces, one after the other, as WriteDataFile
// promises for the data file: through a link only where it leads to `mustLeadTo`, if that is
// given. `beforeNaming` hears of the new file, and so which file the name leads to once it is
// written. The old file's mark is not carried over; the new file gets the one `markOf` gives, if
// the file system takes it.
WriteResult ReplaceFile(std::string_view path, std::span<const std::string_view> pieces,
                        const std::optional<FileIdentity> &mustLeadTo,
                        const BeforeNaming &beforeNaming = nullptr, const MarkOf &markOf = nullptr);

// The name a replacement gives its new file while it is made beside `target`, and the process
// that made a file of such a name.
std::string TemporaryName(std::string_view target, int attempt);
std::optional<pid_t> MakerOfTemporaryName(std::string_view name, std::string_view target);

} // namespace tavrelpd
