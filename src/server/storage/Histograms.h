#pragma once
// The distribution of a processor model's Tresk scores: equal-width bins
// from its lowest to its highest score, counted by the database.

#include <string>

#include "server/storage/ResultRecord.h"
#include "server/storage/SqlConnection.h"

// The most bins a distribution may ask for.
const int MAX_HISTOGRAM_BINS = 1000;

// Both Tresk histograms of the model, `bins` (1 to MAX_HISTOGRAM_BINS) bins
// each, read in one snapshot; false with the reason.
bool ReadDistribution(SqlConnection& connection, const std::string& processorModel, ResultScope scope, int bins,
                      Histogram& cpuTresk, Histogram& memTresk, std::string& error);

// One histogram of the values of `column` of the model's results in
// `scope` (empty when there are none, one bin when they are all the same).
bool ReadHistogram(SqlConnection& connection, const std::string& column, const std::string& processorModel,
                   ResultScope scope, int bins, Histogram& histogram, std::string& error);
