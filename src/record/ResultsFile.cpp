// Placeholder until the results file and submission land.
#include "record/Baseline.h"

bool Baseline::Save(std::string) { return false; }
bool Baseline::UploadBaseline(std::string) { return false; }
std::string Baseline::GetBaselineURL() { return ""; }
bool Baseline::FTPPutBaseline(std::string) { return false; }
std::string Baseline::StripPath(std::string filePath) { return filePath; }
bool Baseline::IngetsOXFile(std::string) { return false; }
