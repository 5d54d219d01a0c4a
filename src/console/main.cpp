// Entry point: the console run. Without options and without a terminal it
// builds and describes the record, runs the extended-instructions workload
// for one second and prints its rate.

#include "console/ConsoleRun.h"

int main(int argc, char** argv) { return RunConsole(argc, argv, DefaultConsoleEnvironment()); }
