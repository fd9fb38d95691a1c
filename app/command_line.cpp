/*
 * Walks the arguments once, left to right, and turns them into either the work to do or an exit
 * status whose answer is already printed. Help, version or a mistake returns at once, so `--help
 * --bogus` shows the help and never reaches the unknown option. Help and version go to standard
 * output, while mistakes go through Tell.
 */
#include "command_line.h"

#include "exit_status.h"
#include "tell.h"

#include <cstdio>
#include <string_view>

namespace tavrelpd {
namespace {

constexpr std::string_view kHelp =
    "Usage: tavrelpd [OPTION] [FOLDER]\n"
    "Sets the description that calculator shells list for Tavrel's next TI-86 program.\n"
    "\n"
    "Arguments:\n"
    "  FOLDER         Tavrel's folder, which holds tavrel.dat, TavrelPD.dat and TavrelPD.txt;\n"
    "                 without it, the current folder, or the folder last worked in when the\n"
    "                 current one lacks tavrel.dat\n"
    "\n"
    "Options:\n"
    "  --settle       Without a window, puts back Tavrel's data file in FOLDER, or in every\n"
    "                 folder, where a run did not end as it should (its journal remains).\n"
    "  -h, --help     Shows this help.\n"
    "  -v, --version  Shows the version.\n";

void Print(std::string_view text) {
    // Written by its length, since a string_view need not end in a NUL.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

std::variant<WorkIn, Answered> ReadCommandLine(int argc, char *argv[]) {
    WorkIn workIn;
    bool optionsEnd = false;
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        // Only the first `--` is dropped; after it, even `-h` or another `--` is a folder's name.
        if (!optionsEnd && argument == "--") {
            optionsEnd = true;
        } else if (!optionsEnd && (argument == "-h" || argument == "--help")) {
            Print(kHelp);
            return Answered{kEndedWell};
        } else if (!optionsEnd && (argument == "-v" || argument == "--version")) {
            Print("tavrelpd " TAVRELPD_VERSION "\n");
            return Answered{kEndedWell};
        } else if (!optionsEnd && argument == "--settle") {
            workIn.settleOnly = true;
        } else if (!optionsEnd && argument.size() > 1 && argument.starts_with('-')) {
            // Needs at least two characters to get here: a lone `-` counts as a folder.
            Tell("Unknown option " + Quoted(argument) + ". 'tavrelpd --help' lists the options.");
            return Answered{kBadCommandLine};
        } else if (workIn.folder) {
            // An empty argument also fills the optional, so a folder after it is refused too.
            Tell("one folder at most");
            return Answered{kBadCommandLine};
        } else {
            workIn.folder = std::string(argument);
        }
    }
    return workIn;
}

} // namespace tavrelpd
