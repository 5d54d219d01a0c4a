/*
 * Gives each progress event an empty default, so displays override just those they show.
 */
#include "run/RunProgress.h"

void RunProgress::RunStarting(Baseline&, const RunSession&, int) {}
void RunProgress::RunFinished(Baseline&, const RunSession&, int, double) {}
void RunProgress::GroupScored(Baseline&, const RunSession&) {}
void RunProgress::KindRunStarting(const std::string&) {}
