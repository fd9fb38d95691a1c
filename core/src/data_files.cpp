#include "tavrelpd/data_files.h"

#include "replace_file.h"
#include "widen.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrelpd {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The whole file, or nothing if it cannot be opened or read; a directory is not a file.
std::optional<std::string> ReadWholeFile(const std::string &name) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> content;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) {
        content.emplace();
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got > 0) {
                content->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                content.reset();
                break;
            }
        }
    }
    ::close(fd);
    return content;
}

bool LoadInto(AppState &state, std::string_view name, std::string &destination) {
    state.strNoFile = name;
    std::optional<std::string> content = ReadWholeFile(state.strNoFile);
    if (!content) {
        return false;
    }
    destination = std::move(*content);
    return true;
}

} // namespace

LoadResult LoadDataFiles(AppState &state, std::string &readme) {
    state.txtOldDscrptn = kMarker;
    if (!LoadInto(state, kDataFileName, state.txtTavrel) ||
        !LoadInto(state, kTemplateFileName, state.txtTavrelPD) ||
        !LoadInto(state, kReadmeFileName, readme)) {
        return LoadFailure{state.strNoFile};
    }
    state.txtData = state.txtTavrel;
    return Loaded{};
}

std::string_view TextLessLineEnd(std::string_view text) {
    if (text.ends_with(kLineEnd)) {
        text.remove_suffix(kLineEnd.size());
    } else if (text.ends_with('\n') || text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    return text;
}

WriteResult WriteDataFile(const std::vector<std::string_view> &pieces) {
    std::vector<std::string_view> body = pieces;
    // The line end may be split across the last pieces, so look at the text's last two bytes.
    std::string tail;
    for (auto piece = body.rbegin(); piece != body.rend() && tail.size() < 2; ++piece) {
        tail.insert(0, piece->substr(piece->size() - std::min(piece->size(), 2 - tail.size())));
    }
    std::size_t lineEnd = tail.size() - TextLessLineEnd(tail).size();
    for (auto piece = body.rbegin(); lineEnd > 0; ++piece) {
        const std::size_t dropped = std::min(lineEnd, piece->size());
        piece->remove_suffix(dropped);
        lineEnd -= dropped;
    }
    body.push_back(kLineEnd);
    return ReplaceFile(kDataFileName, body);
}

WriteResult WriteDataFileVerbatim(std::string_view bytes) {
    return ReplaceFile(kDataFileName, {bytes});
}

RestoreResult RestoreDataFile(const AppState &state) {
    if (!state.blnAppliedDscrptn) {
        return Untouched{};
    }
    return Widen<RestoreResult>(WriteDataFileVerbatim(state.txtTavrel));
}

} // namespace tavrelpd
