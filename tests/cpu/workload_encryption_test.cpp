/*
 * Checks the rate arithmetic and the fixed ECDSA key on their own, then runs the whole encryption
 * workload once with a duration of zero. That run reports through its return value, one row of the
 * shared table and three log lines. The test takes the table row as the reference and compares the
 * other two with it.
 */
#include <cryptopp/eccrypto.h>
#include <cryptopp/integer.h>
#include <cryptopp/oids.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "cpu/Encryption.h"
#include "cpu/Workloads.h"
#include "support/WorkloadSupport.h"
#include "workers/SharedMemoryTable.h"

namespace {

TEST(EncryptionRate, IsBytesPerSecondAndVerificationCountsOnlyWhenAllSucceed) {
    // 300 operations of 1 MiB are 314572800 bytes, which over 2.5 seconds gives 125829120.
    EXPECT_DOUBLE_EQ(EncryptionRate(300, 2.5), 125829120.0);
    EXPECT_DOUBLE_EQ(EcdsaRate(300, 300, 2.5), 125829120.0);
    EXPECT_EQ(EcdsaRate(299, 300, 2.5), 0.0);
}

TEST(Encryption, PrivateExponentIsAValidKeyForTheCurve) {
    CryptoPP::Integer exponent(ECDSA_PRIVATE_EXPONENT);
    CryptoPP::DL_GroupParameters_EC<CryptoPP::ECP> curve(CryptoPP::ASN1::secp128r2());
    EXPECT_GT(exponent, CryptoPP::Integer::One());
    // A private exponent must lie below the subgroup order, which on this curve is under 2^126, so
    // a full 128-bit number could be too large.
    EXPECT_LT(exponent, curve.GetSubgroupOrder());
    CryptoPP::ECDSA<CryptoPP::ECP, CryptoPP::SHA256>::PrivateKey key;
    key.Initialize(curve, exponent);
    CryptoPP::AutoSeededRandomPool rng;
    EXPECT_TRUE(key.Validate(rng, 3));
}

// Each worker files its sub-rates in its own row of the shared table.
class EncryptionRun : public WorkloadWithPrivateTable {
protected:
    void SetUp() override {
        WorkloadWithPrivateTable::SetUp();
        // A real rate is not negative, so -1 tells an untouched cell from a written one, even if 0
        // was written.
        for (auto& row : mTable->dSubResultsEncryption)
            for (volatile double& rate : row) rate = -1;
    }
};

TEST_F(EncryptionRun, ZeroDurationFilesThreeSubRatesInTheWorkersRowOnly) {
    const int row = 3;
    double rate = NEWEncryptData(0, row);

    volatile double* mine = mTable->dSubResultsEncryption[row];
    for (int k = 0; k < NUM_ENCRYPTION_SUBTESTS; ++k) EXPECT_GT(mine[k], 0) << k;
    EXPECT_DOUBLE_EQ(rate, (mine[CPU_ENC_AES] + mine[CPU_ENC_SHA] + mine[CPU_ENC_ECDSA]) / 3);
    for (int other = 0; other < MAX_TEST_WORKERS; ++other) {
        if (other == row) continue;
        for (int k = 0; k < NUM_ENCRYPTION_SUBTESTS; ++k)
            ASSERT_EQ(mTable->dSubResultsEncryption[other][k], -1) << other << "," << k;
    }

    // Each sub-test ran one group of ten operations on 1 MiB.
    std::vector<std::string> log = LoggedMessages();
    const char* titles[] = {
        "AES Encrypted\\Elapsed\\Bps: ", "SHA256 Hashed\\Elapsed\\Bps: ", "ECDSA verified\\Elapsed\\Bps: "};
    const int slots[] = {CPU_ENC_AES, CPU_ENC_SHA, CPU_ENC_ECDSA};
    ASSERT_EQ(log.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].rfind(std::string(titles[i]) + "10485760 \\ ", 0), 0u) << log[i];
        // The rate is the last field of the line. FieldAfter does not fit here, as it cuts at
        // commas and these fields are split by backslashes.
        double logged = std::strtod(log[i].substr(log[i].rfind("\\ ") + 2).c_str(), nullptr);
        EXPECT_NEAR(logged, mine[slots[i]], mine[slots[i]] * 1e-5) << log[i];
    }
}

}  // namespace
