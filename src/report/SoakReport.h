#pragma once
// The timeline page of one or more soak files (--report): per file its
// machine, settings and summary with the verdict, and one chart of them
// all against time: the figure as a share of the burst and the hottest
// zone's temperature on the left axis, each kind's clock on the right, the
// moment each slow-down began marked. Several boards, or one board with and
// without a fan, overlay on one page. Self-contained like the results
// report (Debian's Chart.js inlined); every text from a file is escaped.

#include <string>
#include <vector>

#include "sidecar/SoakFile.h"

// The page, with `chartJs` as the chart library's source.
std::string SoakReport(const std::vector<SoakFile>& files, const std::string& chartJs);

// The page with the chart library read from `chartJsPath`; false with a
// one-line reason when it cannot be read.
bool MakeSoakReport(const std::vector<SoakFile>& files, const std::string& chartJsPath, std::string& page,
                    std::string& error);
