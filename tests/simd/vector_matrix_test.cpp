/*
 * Pins down the memory layout, arithmetic, comparison and printing of a four-float vector and a
 * four-by-four float matrix. A numbered matrix and a lane-by-lane check are shared between tests,
 * so a swapped row, column or lane shows up as a wrong number. Values are compared with == where
 * float rules matter and with memcmp where the bits themselves must survive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>

#include "simd/Matrix4f.h"
#include "simd/Vector4f.h"

namespace {

// Element [r][c] is 4r + c + 1, so [0][3] is 4 and [3][0] is 13. No two are equal, so a misplaced
// element cannot pass unnoticed.
Matrix4f Counting() { return Matrix4f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16); }

bool AlignedTo16(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 16 == 0; }

// There is no tolerance, so callers need results that floats hold exactly. A NaN lane would fail
// even against NaN, and -0 passes for 0.
void ExpectLanes(const Vector4f& v, float x, float y, float z, float w) {
    EXPECT_EQ(v[0], x);
    EXPECT_EQ(v[1], y);
    EXPECT_EQ(v[2], z);
    EXPECT_EQ(v[3], w);
}

TEST(Vector4f, FillsOneAlignedVectorRegisterWhereverItLives) {
    EXPECT_EQ(sizeof(Vector4f), 16u);
    EXPECT_EQ(alignof(Vector4f), 16u);
    Vector4f onStack(1, 2, 3, 4);
    Vector4f array[3];
    // Heap alignment comes from operator new, not from the stack layout, so it needs a check of
    // its own.
    auto onHeap = std::make_unique<Vector4f>(1, 2, 3, 4);
    EXPECT_TRUE(AlignedTo16(onStack.elts));
    for (const Vector4f& v : array) EXPECT_TRUE(AlignedTo16(v.elts));
    EXPECT_TRUE(AlignedTo16(onHeap->elts));
}

TEST(Matrix4f, RowsAreAlignedBlocksInRowMajorOrder) {
    Matrix4f m = Counting();
    auto onHeap = std::make_unique<Matrix4f>(Counting(), false);
    EXPECT_TRUE(AlignedTo16(m.elts));
    EXPECT_TRUE(AlignedTo16(onHeap->elts));
    EXPECT_EQ(m.elts[0][3], 4);
    EXPECT_EQ(m.elts[3][0], 13);
    EXPECT_EQ(m.Ref(), &m.elts[0][0]);
    for (int i = 0; i < 16; i++) EXPECT_EQ(m.Ref()[i], i + 1) << "element " << i;
}

TEST(Vector4f, LaneArithmeticAndAssignment) {
    Vector4f v(1, 2, 3, 4);
    v += Vector4f(10, 20, 30, 40);
    ExpectLanes(v, 11, 22, 33, 44);
    v -= Vector4f(1, 2, 3, 4);
    ExpectLanes(v, 10, 20, 30, 40);

    Vector4f copy(v);
    ExpectLanes(copy, 10, 20, 30, 40);
    Vector4f target(0, 0, 0, 0);
    Vector4f& returned = (target = v);
    EXPECT_EQ(&returned, &target);
    ExpectLanes(target, 10, 20, 30, 40);

    Vector4f& self = v;
    v = self;
    ExpectLanes(v, 10, 20, 30, 40);

    v[2] = -1;
    const Vector4f& readOnly = v;
    EXPECT_EQ(readOnly[2], -1);
}

TEST(Vector4f, EqualityIsPlainFloatComparison) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Vector4f withNaN(1, 2, nan, 4);
    // NaN differs from itself and -0 equals 0; a bitwise comparison would get both wrong.
    EXPECT_FALSE(withNaN == withNaN);
    Vector4f zero(0, 0, 0, 0);
    EXPECT_TRUE(zero == Vector4f(-0.0f, 0, 0, 0));
    Vector4f v(1, 2, 3, 4);
    EXPECT_TRUE(v == Vector4f(1, 2, 3, 4));
    EXPECT_FALSE(v == Vector4f(1, 2, 3, 5));
    EXPECT_FALSE(v == Vector4f(0, 2, 3, 4));
}

TEST(Matrix4f, TransposeByCopyAndInPlaceAgree) {
    Matrix4f m = Counting();
    Matrix4f twice(m, false);
    twice.Transpose();
    twice.Transpose();
    EXPECT_EQ(std::memcmp(twice.elts, m.elts, sizeof m.elts), 0);

    Matrix4f transposed(m, Matrix4f::TRANSPOSE);
    Matrix4f copied(m, false);
    EXPECT_EQ(std::memcmp(copied.elts, m.elts, sizeof m.elts), 0);
    copied.Transpose();
    EXPECT_EQ(std::memcmp(copied.elts, transposed.elts, sizeof m.elts), 0);
    // Counting() has 13 at [3][0] and 4 at [0][3]: the two change places, while 11 on the diagonal
    // stays.
    EXPECT_EQ(transposed.elts[0][3], 13);
    EXPECT_EQ(transposed.elts[3][0], 4);
    EXPECT_EQ(transposed.elts[2][2], 11);
}

TEST(Matrix4f, CopyWithoutTransposeKeepsEveryBit) {
    Matrix4f m = Counting();
    m.elts[1][2] = -0.0f;
    m.elts[2][1] = std::numeric_limits<float>::quiet_NaN();
    Matrix4f copy(m, false);
    // With == the NaN would never match its own copy, and a -0 turned into 0 would go unnoticed.
    EXPECT_EQ(std::memcmp(copy.elts, m.elts, sizeof m.elts), 0);
}

TEST(Matrix4f, TimesVector) {
    Matrix4f identity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    ExpectLanes(identity * Vector4f(-1.5f, 2, 1e30f, 0.25f), -1.5f, 2, 1e30f, 0.25f);
    Matrix4f m(1, 2, 3, 4, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // Row 0 gives 1 + 2 + 3 + 4 = 10. Below, (1, 0, 0, 0) picks out the first column; a vector
    // multiplied from the left would pick the first row, 1, 2, 3, 4.
    ExpectLanes(m * Vector4f(1, 1, 1, 1), 10, 1, 1, 1);
    ExpectLanes(Counting() * Vector4f(1, 0, 0, 0), 1, 5, 9, 13);
}

// (1 + 1e8) rounds to 1e8 in single precision, so only a left-to-right
// float sum gives 0; double precision or another order gives 1.
TEST(Matrix4f, SumsEachLaneLeftToRightInSinglePrecision) {
    Matrix4f m(1, 1e8f, -1e8f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ((m * Vector4f(1, 1, 1, 1))[0], 0.0f);
}

TEST(Printing, VectorOnOneLineMatrixOnFour) {
    std::ostringstream vectorText;
    vectorText << Vector4f(1, 2, 3, 4);
    EXPECT_EQ(vectorText.str(), "<1, 2, 3, 4>");

    std::ostringstream matrixText;
    matrixText << Matrix4f(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    EXPECT_EQ(matrixText.str(), "[1, 0, 0, 0]\n[0, 1, 0, 0]\n[0, 0, 1, 0]\n[0, 0, 0, 1]\n");

    std::ostringstream formatted;
    // Precision and std::fixed are set on the stream and must reach each lane.
    formatted.precision(3);
    formatted << std::fixed << Vector4f(0.5f, -2, 0, 1);
    EXPECT_EQ(formatted.str(), "<0.500, -2.000, 0.000, 1.000>");
}

}  // namespace
