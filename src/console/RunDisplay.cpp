/*
 * Gives the steps around a sequence empty defaults, so a display overrides just those it shows.
 */
#include "console/RunDisplay.h"

void RunDisplay::Redraw() {}
void RunDisplay::WaitingForQuiet() {}
void RunDisplay::MachineBusy(const std::string&) {}
void RunDisplay::KindsFound(const std::string&) {}
void RunDisplay::KindRunsDone() {}
void RunDisplay::Saved(const std::string&, const std::string&) {}
void RunDisplay::Submitting() {}
void RunDisplay::Submitted(const std::string&) {}
