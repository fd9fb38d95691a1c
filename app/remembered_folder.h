#pragma once

#include <optional>
#include <string>

namespace tavrelpd {

// The last folder in which the program found all three of Tavrel's files, kept in the user's
// settings ($XDG_CONFIG_HOME/tavrelpd/tavrelpd.conf), byte for byte, so that a start from the
// desktop's menu finds Tavrel's folder again.
std::optional<std::string> RememberedFolder();
void RememberFolder(const std::string &folder);

} // namespace tavrelpd
