// Placeholder until scoring lands.
#include "record/Scores.h"

// Nothing below touches the Baseline it is given: texts come back empty and both scores 0.
void ResetTestScore(int, Baseline&) {}
void AverageTestScore(int, Baseline&) {}
std::string GetFormattedResult(int, Baseline&) { return ""; }
double CalcCPUTresk(Baseline&) { return 0; }
void UpdateCPUTresk(Baseline&) {}
double CalcMemTresk(Baseline&) { return 0; }
void UpdateMemTresk(Baseline&) {}
