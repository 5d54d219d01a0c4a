#pragma once
// The front end's named operations in their one-argument forms, on the
// program's default run session and the screen's status column. The modes
// pass their own steps and session (run/Sequences.h); these stay as the
// front end's named operations, and nothing else in the program calls them.

#include "results/Baseline.h"
#include "run/RunSession.h"

// The session of the operations below.
RunSession& DefaultRunSession();

void RunAllTests(Baseline& b);
void RunAllCPUTests(Baseline& b);
void RunAllMemTests(Baseline& b);
// The status column as the default session has it.
void PrintTestStatus(Baseline& b);
// Empty: the console submits through Baseline::UploadBaseline (see the
// modes' SubmitResults).
void UploadResults(Baseline& b);
