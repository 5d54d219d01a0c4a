/*
 * Measures AES encryption, SHA-256 hashing and ECDSA verification one after the other and returns
 * the mean of the three rates. Each sub-test prepares its keys and data first, then hands a single
 * operation to the shared loop TimedSubTest, and turns the loop count and elapsed time into bytes
 * per second. NEWEncryptData files every sub-rate in the worker's row of the shared table, where
 * the runner picks it up. Failures are handled at two levels: one in ECDSA costs that rate alone,
 * one in the others voids the whole result.
 */
#include "cpu/Encryption.h"

#include <cryptopp/aes.h>
#include <cryptopp/asn.h>
#include <cryptopp/eccrypto.h>
#include <cryptopp/integer.h>
#include <cryptopp/modes.h>
#include <cryptopp/oids.h>
#include <cryptopp/osrng.h>
#include <cryptopp/randpool.h>
#include <cryptopp/secblock.h>
#include <cryptopp/sha.h>

#include <iostream>
#include <sstream>
#include <string>

#include "cpu/Workloads.h"
#include "timing/PerformanceTimer.h"
#include "timing/WorkloadClock.h"
#include "workers/SharedMemoryTable.h"

using CryptoPP::byte;

namespace {

// Seeds every sub-test's pool. The data drawn is never inspected, so any
// fixed value serves; it protects nothing.
const WORD rand_seed = 0x5A17;

// The clock is read after every 10 operations on the whole buffer, so the
// loop measures the cryptography.
const INT64 LOOPS_FOREACH_TIME_CHECK = 10;

typedef CryptoPP::ECDSA<CryptoPP::ECP, CryptoPP::SHA256> EcdsaSha256;

// Operations completed and the seconds they took; both end at the same clock reading, so their
// quotient is a true rate even when the loop overruns its time.
struct SubTestRun {
    INT64 i64NumLoops;
    double SecondsElapsed;
};

// The timed loop all three sub-tests share.
template <typename Operation>
SubTestRun TimedSubTest(double iSubTestDuration, Operation operation) {
    // Counts down to the next clock reading. Loops are added in whole groups, so the result is a
    // multiple of 10 and never less than 10, however short the duration.
    INT64 i64LoopsUntilTimeCheck = LOOPS_FOREACH_TIME_CHECK;
    INT64 i64NumLoops = 0;
    INT64 timerStart = getTimeNSec();
    // The duration is fractional here, since a sub-test gets a third of the test: 10 seconds
    // become about 3.33.
    INT64 timerEndTime = EndTimeSummedInDouble(timerStart, iSubTestDuration);
    INT64 timerStop;
    for (;;) {
        operation();
        if (--i64LoopsUntilTimeCheck == 0) {
            i64NumLoops += LOOPS_FOREACH_TIME_CHECK;
            i64LoopsUntilTimeCheck = LOOPS_FOREACH_TIME_CHECK;
            timerStop = getTimeNSec();
            // This is the only way out of the loop and it follows a clock reading, so timerStop is
            // set when the result is built.
            if (timerStop > timerEndTime) break;
        }
    }
    return {i64NumLoops, SecondsBetween(timerStart, timerStop)};
}

// Has to run before the first GenerateBlock of a pool. Each sub-test seeds a pool of its own, so
// none depends on another having run.
void SeedPool(CryptoPP::RandomPool& rnd) {
    rnd.IncorporateEntropy(reinterpret_cast<const byte*>(&rand_seed), sizeof rand_seed);
}

void LogSubTest(const char* title, const SubTestRun& run, double BytesPerSecond) {
    INT64 BytesEncrypted = static_cast<INT64>(ENCRYPTION_BUFFER_SIZE) * run.i64NumLoops;
    std::ostringstream message;
    message << title << BytesEncrypted << " \\ " << run.SecondsElapsed << " \\ " << BytesPerSecond;
    Logger(message.str());
}

// Key, initialisation vector and data are all drawn before TimedSubTest reads its first clock, so
// the setup does not lower the rate. The buffer is encrypted in place and needs no second one.
double AesSubTest(double iSubTestDuration) {
    CryptoPP::SecByteBlock AESKey(CryptoPP::AES::DEFAULT_KEYLENGTH);
    CryptoPP::SecByteBlock AESData(ENCRYPTION_BUFFER_SIZE);
    byte AESiv[CryptoPP::AES::BLOCKSIZE];
    CryptoPP::RandomPool rnd;
    SeedPool(rnd);
    rnd.GenerateBlock(AESKey, AESKey.size());
    rnd.GenerateBlock(AESiv, sizeof AESiv);
    rnd.GenerateBlock(AESData, AESData.size());
    // Full-block feedback; the state runs on from one operation to the next,
    // each encrypting the ciphertext of the one before.
    CryptoPP::CFB_Mode<CryptoPP::AES>::Encryption cfbEncryption(AESKey, AESKey.size(), AESiv);

    SubTestRun run =
        TimedSubTest(iSubTestDuration, [&] { cfbEncryption.ProcessData(AESData, AESData, ENCRYPTION_BUFFER_SIZE); });
    double BytesPerSecondAES = EncryptionRate(run.i64NumLoops, run.SecondsElapsed);
    LogSubTest("AES Encrypted\\Elapsed\\Bps: ", run, BytesPerSecondAES);
    return BytesPerSecondAES;
}

double Sha256SubTest(double iSubTestDuration) {
    CryptoPP::SHA256 SHA256Function;
    CryptoPP::SecByteBlock SHA256Data(ENCRYPTION_BUFFER_SIZE);
    CryptoPP::RandomPool rnd;
    SeedPool(rnd);
    rnd.GenerateBlock(SHA256Data, SHA256Data.size());

    // One hash runs over the whole sub-test; no digest is ever taken.
    SubTestRun run = TimedSubTest(iSubTestDuration, [&] { SHA256Function.Update(SHA256Data, ENCRYPTION_BUFFER_SIZE); });
    double BytesPerSecondSHA256 = EncryptionRate(run.i64NumLoops, run.SecondsElapsed);
    LogSubTest("SHA256 Hashed\\Elapsed\\Bps: ", run, BytesPerSecondSHA256);
    return BytesPerSecondSHA256;
}

// Signs once, outside the clock, then times verifications of that signature.
double VerifySignatures(double iSubTestDuration) {
    CryptoPP::SecByteBlock ECDSAData(ENCRYPTION_BUFFER_SIZE);
    EcdsaSha256::PrivateKey privateKey;
    EcdsaSha256::PublicKey publicKey;
    CryptoPP::Integer privateKeyInt(ECDSA_PRIVATE_EXPONENT);
    CryptoPP::RandomPool rnd;
    SeedPool(rnd);
    rnd.GenerateBlock(ECDSAData, ECDSAData.size());

    // The key is built from a fixed exponent rather than generated. The public half is derived
    // from it, so the verifier below matches the signer.
    privateKey.Initialize(CryptoPP::DL_GroupParameters_EC<CryptoPP::ECP>(CryptoPP::ASN1::secp128r2()), privateKeyInt);
    privateKey.MakePublicKey(publicKey);
    EcdsaSha256::Signer messageSigner(privateKey);
    EcdsaSha256::Verifier messageVerifier(publicKey);
    CryptoPP::AutoSeededRandomPool prng;  // the signature's random nonce

    // The signer writes straight into the string, so it is first sized to the longest possible
    // signature. It is then cut to the length actually written, because the verification passes
    // signature.size().
    std::string signature(messageSigner.MaxSignatureLength(), '\0');
    size_t siglen =
        messageSigner.SignMessage(prng, ECDSAData, ENCRYPTION_BUFFER_SIZE, reinterpret_cast<byte*>(&signature[0]));
    signature.resize(siglen);

    // Counted apart from the loops: VerifyMessage reports a mismatch by returning false, which
    // would otherwise go unnoticed. The lambda updates this counter by reference.
    INT64 correctVerifications = 0;
    SubTestRun run = TimedSubTest(iSubTestDuration, [&] {
        bool result = messageVerifier.VerifyMessage(ECDSAData, ENCRYPTION_BUFFER_SIZE,
                                                    reinterpret_cast<const byte*>(signature.data()), signature.size());
        if (result) ++correctVerifications;
    });
    double BytesPerSecondECDSA = EcdsaRate(correctVerifications, run.i64NumLoops, run.SecondsElapsed);
    // The line says "verified", so it is logged only when every verification succeeded; otherwise
    // the rate is 0 and nothing is logged here.
    if (correctVerifications == run.i64NumLoops) LogSubTest("ECDSA verified\\Elapsed\\Bps: ", run, BytesPerSecondECDSA);
    return BytesPerSecondECDSA;
}

// A failing verification sub-test costs only its own rate.
double EcdsaSubTest(double iSubTestDuration) {
    // Nothing may escape from here: an exception that reached NEWEncryptData's caller would also
    // lose the AES and SHA-256 rates already measured.
    try {
        return VerifySignatures(iSubTestDuration);
    } catch (const CryptoPP::Exception& e) {
        std::cerr << "DEBUG: [ECDSA] Exception: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "DEBUG: [ECDSA] Exception: Unknown" << std::endl;
    }
    return 0;
}

}  // namespace

// 200 loops are 209715200 bytes; in 2 seconds that gives 104857600. SecondsElapsed must not be 0.
double EncryptionRate(INT64 i64NumLoops, double SecondsElapsed) {
    INT64 BytesEncrypted = static_cast<INT64>(ENCRYPTION_BUFFER_SIZE) * i64NumLoops;
    return static_cast<double>(BytesEncrypted) / SecondsElapsed;
}

// All or nothing: 200 of 200 gives the full rate, 199 of 200 gives 0 and not a slightly lower
// rate.
double EcdsaRate(INT64 correctVerifications, INT64 i64NumLoops, double SecondsElapsed) {
    if (correctVerifications != i64NumLoops) return 0;
    return EncryptionRate(i64NumLoops, SecondsElapsed);
}

// process_index picks the row of the shared table that belongs to this worker. The row is complete
// when the function returns, and RunWorker posts the mean only after that.
double NEWEncryptData(int iTestDuration, int process_index) {
    double iSubTestDuration = iTestDuration / 3.0;
    volatile double* row = mTable->dSubResultsEncryption[process_index];
    double BytesPerSecondAES = 0;
    double BytesPerSecondSHA256 = 0;
    try {
        BytesPerSecondAES = AesSubTest(iSubTestDuration);
        row[CPU_ENC_AES] = BytesPerSecondAES;
        BytesPerSecondSHA256 = Sha256SubTest(iSubTestDuration);
        row[CPU_ENC_SHA] = BytesPerSecondSHA256;
    } catch (...) {
        // Out of memory or a library failure: no rate, and no sub-rate left
        // over from an earlier run for the runner to add up.
        for (int k = 0; k < NUM_ENCRYPTION_SUBTESTS; ++k) row[k] = 0;
        return 0;
    }
    // Stands outside the try block because EcdsaSubTest catches its own exceptions and returns 0.
    double BytesPerSecondECDSA = EcdsaSubTest(iSubTestDuration);
    row[CPU_ENC_ECDSA] = BytesPerSecondECDSA;
    // The divisor stays 3 even when ECDSA failed: rates of 900, 600 and 0 give 500.
    return (BytesPerSecondAES + BytesPerSecondSHA256 + BytesPerSecondECDSA) / 3;
}
