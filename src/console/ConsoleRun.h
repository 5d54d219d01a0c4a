#pragma once
// The console run: the command line read against the option table, then
// the mode it asks for (ConsoleModes.h): the interactive screen, an
// automatic run, one test, a comparison or report, a results-file check,
// or the plain entry point.

#include <string>

#include "console/ConsoleEnvironment.h"
#include "results/Baseline.h"

ConsoleEnvironment DefaultConsoleEnvironment();

// `b` is the one record of the process, built by the entry point; the
// machine is described into it only once the command line is accepted.
int RunConsole(int argc, char** argv, Baseline& b, const ConsoleEnvironment& env);
