#pragma once
// The processor workloads a worker process runs. Each takes the duration in
// whole seconds, returns its rate, and returns 0 when it cannot get memory.

double NEWIntegerMathTest(int iTestDuration);
double FloatingPointMathTest(int iTestDuration);
double SieveOfAtkin(int iTestDuration);
double SortStrings(int iTestDuration);
double NEWEncryptData(int iTestDuration, int process_index);
double NEWCompressData(int iTestDuration);
double SingleThread(int iTestDuration);
