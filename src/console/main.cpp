// Entry point: the one record of the process, then the console run. Without
// options and without a terminal it describes the machine, runs the
// extended-instructions workload for one second and prints its rate.

#include "console/ConsoleRun.h"

int main(int argc, char** argv) {
    Baseline record;
    return RunConsole(argc, argv, record, DefaultConsoleEnvironment());
}
