#pragma once
// The encryption workload: AES-128 in CFB mode, SHA-256 and ECDSA verification
// over secp128r2, each on a 1 MiB buffer for a third of the test duration.

#include "common/Common.h"

const int ENCRYPTION_BUFFER_SIZE = 1048576;

// The fixed private exponent of the key whose signature is verified (hex, as
// Crypto++ reads it). A benchmark fixture that protects nothing; it must lie
// between 1 and the order of secp128r2.
const char ECDSA_PRIVATE_EXPONENT[] = "1D4C0A6B38E2F9715C3E8A0B92D76F41h";

// Bytes per second of a sub-test that processed the buffer i64NumLoops times.
double EncryptionRate(INT64 i64NumLoops, double SecondsElapsed);

// The verification rate counts only when every verification succeeded.
double EcdsaRate(INT64 correctVerifications, INT64 i64NumLoops, double SecondsElapsed);
