// tavrelpd-settle [FOLDER]: what `tavrelpd --settle` does, as a small program of its own for the
// login's autostart, which runs it at every login: it loads the run's own library and the C++
// runtime, and none of the toolkit's libraries.

#include "earlier_runs.h"
#include "exit_status.h"
#include "tell.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

int main(int argc, char *argv[]) {
    using namespace tavrelpd;
    std::optional<std::string> folder;
    for (int at = 1; at < argc; ++at) {
        const std::string argument = argv[at];
        if (argument == "--help" || argument == "-h") {
            std::fputs("Usage: tavrelpd-settle [FOLDER]\n"
                       "Puts back Tavrel's data file in FOLDER, or in every folder, where a run "
                       "of tavrelpd could not end as it should; as tavrelpd --settle does.\n",
                       stdout);
            return kEndedWell;
        }
        if (folder || (argument.starts_with('-') && argument != "-")) {
            return Say(kBadCommandLine, "usage: tavrelpd-settle [FOLDER]");
        }
        folder = argument;
    }
    return SettleJournals(folder);
}
