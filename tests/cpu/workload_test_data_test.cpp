/*
 * Pins the workloads' generated input to literal values. The integer arrays and the fill text
 * start from a fixed seed and repeat on each call, while the real arrays also draw from rand(),
 * whose state the whole process shares, so their test reseeds it before each array it wants to
 * predict. The last test covers the comparison function, alone and inside qsort.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cpu/TestData.h"

namespace {

TEST(TestData, GeneratorDrawsTheMinimalStandardSequence) {
    std::minstd_rand rng(TESTDATA_SEED);
    // The C++ standard defines this generator as x * 48271 mod (2^31 - 1), so the sequence does
    // not depend on the library; the first value equals 48271 * 777.
    const unsigned long expected[] = {37506567, 150781236, 538963273, 1679251225, 218142313};
    for (unsigned long draw : expected) EXPECT_EQ(rng(), draw);
}

TEST(TestData, IntegerArraysStartWithKnownValuesAndRepeat) {
    TestArray<int> ints(SetUpRandomIntArray());
    TestArray<INT64> longs(SetUpRandomInt64Array());
    ASSERT_TRUE(ints && longs);
    EXPECT_EQ(ints[0], -1526022860);
    EXPECT_EQ(ints[1], 1051285273);
    EXPECT_EQ(ints[2], 1587229646);
    EXPECT_EQ(longs[0], -8358646422584961255LL);
    EXPECT_EQ(longs[1], 2251647717636243286LL);
    EXPECT_EQ(longs[2], 2722026260491666842LL);

    TestArray<int> intsAgain(SetUpRandomIntArray());
    TestArray<INT64> longsAgain(SetUpRandomInt64Array());
    EXPECT_EQ(std::memcmp(ints.get(), intsAgain.get(), TESTDATA_SIZE * sizeof(int)), 0);
    EXPECT_EQ(std::memcmp(longs.get(), longsAgain.get(), TESTDATA_SIZE * sizeof(INT64)), 0);
    for (int i = 0; i < TESTDATA_SIZE; ++i) {
        ASSERT_NE(ints[i], 0) << i;
        ASSERT_NE(longs[i], 0) << i;
    }
}

// glibc's rand() after srand(1) begins 1804289383, 846930886; the first of the
// two is the one multiplied by 1000.
TEST(TestData, RealArraysCombineTwoRandCallsInOrderWithTheGenerator) {
    // The sum is 1805136313886 + 3750.6567, where the last term comes from the generator's first
    // draw.
    const double expected = 1804289383.0 * 1000.0 + 846930886.0 + 37506567 / 10000.0;
    std::srand(1);
    TestArray<double> doubles(SetUpRandomdArray());
    // Filling the first array has moved rand() on, so without this the float array would start
    // further along the sequence.
    std::srand(1);
    TestArray<float> floats(SetUpRandomflArray());
    ASSERT_TRUE(doubles && floats);
    EXPECT_DOUBLE_EQ(doubles[0], expected);
    EXPECT_FLOAT_EQ(floats[0], static_cast<float>(expected));

    // rand() goes on where it was, so only a reseeded process repeats an array.
    TestArray<float> next(SetUpRandomflArray());
    std::srand(1);
    TestArray<float> repeated(SetUpRandomflArray());
    EXPECT_NE(std::memcmp(floats.get(), next.get(), TESTDATA_SIZE * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(floats.get(), repeated.get(), TESTDATA_SIZE * sizeof(float)), 0);
    for (int i = 0; i < TESTDATA_SIZE; ++i) {
        ASSERT_NE(floats[i], 0.0f) << i;
        ASSERT_NE(doubles[i], 0.0) << i;
    }
}

TEST(TestData, FillTextIsTheSameLowerCaseTextOnEveryCall) {
    const std::string expected = "cfsvylbliwflysrzrprwmzsuklqryukhmnbqhswx";
    // The spare 41st byte holds a marker that shows whether the fill writes past its size, for
    // instance a terminating zero.
    UCHAR buffer[41];
    for (int call = 0; call < 2; ++call) {
        std::memset(buffer, '#', sizeof buffer);
        NEWFillRandomData(buffer, 40);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 40), expected);
        EXPECT_EQ(buffer[40], '#');
    }
    NEWFillRandomData(buffer, 0);
    EXPECT_EQ(buffer[0], 'c');
}

TEST(TestData, FillTextUsesLettersAndSpacesOnly) {
    // With 27 possible characters, 27000 draws should give about 1000 spaces; the limits below
    // leave 500 either way.
    const int size = 27000;
    std::vector<UCHAR> buffer(size);
    NEWFillRandomData(buffer.data(), size);
    int spaces = 0;
    for (UCHAR c : buffer) {
        ASSERT_TRUE(c == ' ' || (c >= 'a' && c <= 'z')) << int(c);
        spaces += c == ' ';
    }
    EXPECT_GT(spaces, 500);  // about 1 in 27
    EXPECT_LT(spaces, 1500);
}

TEST(TestData, CompareOrdersGreatestFirst) {
    struct Case {
        const char* first;
        const char* second;
        int expected;
    };
    // A shorter string ranks below a longer one it begins, so "AB" goes after "ABC" and gives 1.
    // Read as a signed char, \xC3 would be negative and rank below "A", turning the last result
    // into 1.
    const Case cases[] = {
        {"ABC", "ABD", 1}, {"ABD", "ABC", -1}, {"ABC", "ABC", 0}, {"", "", 0},
        {"AB", "ABC", 1},  {"ABC", "AB", -1},  {"\xC3", "A", -1},  // bytes compare as unsigned
    };
    for (const Case& c : cases) EXPECT_EQ(compare(c.first, c.second), c.expected) << c.first << " / " << c.second;

    char records[3][2] = {"A", "C", "B"};
    // qsort passes the address of each two-byte record, a letter and its zero, so compare reads
    // the text in place.
    std::qsort(records, 3, sizeof records[0], compare);
    EXPECT_STREQ(records[0], "C");
    EXPECT_STREQ(records[1], "B");
    EXPECT_STREQ(records[2], "A");
}

}  // namespace
