#pragma once

#include <string>
#include <string_view>

namespace tavrelpd {

// One line on standard error, for whoever started the program, from a terminal or a desktop's
// session log: the program has no other way to speak once its window cannot. The guardian speaks
// this way too, so it needs nothing but the standard library. An empty line says nothing.
void Tell(std::string_view line);

// Tells `line` and gives back `status`: for the program's last words before it
// ends with that status.
int Say(int status, std::string_view line);

// A path or a name as the user can read it, whatever its bytes: valid UTF-8 stays as it is,
// every other byte is shown as \xNN.
std::string Readable(std::string_view bytes);

// A path as Readable shows it, between single quotes, as every line names a path.
std::string Quoted(std::string_view path);

} // namespace tavrelpd
