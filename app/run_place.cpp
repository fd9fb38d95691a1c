#include "run_place.h"

#include <cerrno>

#include <unistd.h>

namespace tavrelpd {

std::string WholePath() {
    std::string path(4096, '\0');
    while (::getcwd(path.data(), path.size()) == nullptr) {
        if (errno != ERANGE) {
            return ".";
        }
        path.resize(path.size() * 2);
    }
    path.resize(std::char_traits<char>::length(path.c_str()));
    return path;
}

} // namespace tavrelpd
