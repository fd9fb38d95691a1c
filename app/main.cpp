/*
 * Passes the command line on, and RunProgram's result becomes the exit status.
 */
#include "run_program.h"

int main(int argc, char *argv[]) {
    return tavrelpd::RunProgram(argc, argv);
}
