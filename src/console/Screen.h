#pragma once
// Drawing on ncurses' standard screen. A text that falls outside the window
// is clipped to its width or skipped; nothing here reads input.

#include <string>

#include "run/RunSession.h"
#include "results/Baseline.h"

// The fixed part: title, machine, settings, test names, submission, keys.
void PrintMainScreen(Baseline& b);
// The right-hand column: composite scores and each test's result or state
// as the session has it (the one-argument form, on the default session, is
// in NamedOperations.h).
void PrintTestStatus(Baseline& b, const RunSession& session);

// Rows the fixed layout leaves free: row 29 carries the console's messages
// (where results were saved, why a submission was refused), row 30 the
// extra keys of the interactive screen.
const int MESSAGE_ROW = 29;
// Row 27 carries what the evidence says: a busy machine before a sequence,
// the disturbed tests after it.
const int EVIDENCE_ROW = 27;
const int EXTRA_KEYS_ROW = 30;
// Row 1, under the title, carries the processor kinds once a sequence's
// start has found them.
const int KINDS_ROW = 1;
// Replaces the text of a whole row, clipped to the window.
void PutConsoleRow(int row, const std::string& text);
// The same for a text that means nothing cut short: put whole where the
// window has room for it, else the row is left empty.
void PutWholeConsoleRow(int row, const std::string& text);
