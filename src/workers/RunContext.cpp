#include "workers/RunContext.h"

namespace {

// Set and read by the coordinating thread only; the threads of a run read
// it while the runner that set it waits for them.
RunContext current;

}  // namespace

CurrentRun::CurrentRun(const RunContext& context) : mPrevious(current) { current = context; }

CurrentRun::~CurrentRun() { current = mPrevious; }

const RunContext& CurrentRunContext() { return current; }
