#pragma once
// The single-threaded composite: floating point, sorting and compression on
// one core, weighted into one score.

// The weighted parts of the score, in the units the score is built from.
struct SingleThreadParts {
    double dResF;  // floating point, from millions of operations per second
    double dResS;  // sorting, from strings per second
    double dResC;  // compression, from bytes per second
};

SingleThreadParts WeighSingleThreadParts(double floatMOps, double stringsPerSecond, double bytesPerSecond);

double SingleThreadScore(const SingleThreadParts& parts);
