/*
 * Builds, transposes, multiplies and prints 4x4 float matrices directly on the one array elts, so
 * a write through Ref or Transpose shows in the next product or print.
 */
#include "simd/Matrix4f.h"

#include <cstring>
#include <utility>

const bool Matrix4f::TRANSPOSE = true;

Matrix4f::Matrix4f() {}

Matrix4f::Matrix4f(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20,
                   float m21, float m22, float m23, float m30, float m31, float m32, float m33) {
    // Arguments come row by row: m12 is values[6] and lands in elts[1][2].
    const float values[16] = {m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33};
    std::memcpy(elts, values, sizeof(elts));
}

Matrix4f::Matrix4f(const Matrix4f& rhs, bool transpose) {
    if (!transpose) {
        std::memcpy(elts, rhs.elts, sizeof(elts));
        return;
    }
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) elts[i][j] = rhs.elts[j][i];
    }
}

Matrix4f::~Matrix4f() {}

float* Matrix4f::Ref() { return &elts[0][0]; }

Vector4f Matrix4f::operator*(const Vector4f& v) {
    float lanes[4];
    for (int r = 0; r < 4; r++) {
        // Another order of additions can round differently; MatrixMultiplyBasic repeats these
        // steps, so change both together.
        float sum = elts[r][0] * v[0] + elts[r][1] * v[1];
        sum = sum + elts[r][2] * v[2];
        lanes[r] = sum + elts[r][3] * v[3];
    }
    return Vector4f(lanes[0], lanes[1], lanes[2], lanes[3]);
}

void Matrix4f::Transpose() {
    // Each pair across the diagonal is swapped once; looping over every i and j would swap it
    // twice and leave the matrix unchanged.
    std::swap(elts[0][1], elts[1][0]);
    std::swap(elts[0][2], elts[2][0]);
    std::swap(elts[0][3], elts[3][0]);
    std::swap(elts[1][2], elts[2][1]);
    std::swap(elts[1][3], elts[3][1]);
    std::swap(elts[2][3], elts[3][2]);
}

void Matrix4f::print(std::ostream& out) const {
    for (int r = 0; r < 4; r++) {
        out << "[" << elts[r][0] << ", " << elts[r][1] << ", " << elts[r][2] << ", " << elts[r][3] << "]" << std::endl;
    }
}

std::ostream& operator<<(std::ostream& out, const Matrix4f& m) {
    m.print(out);
    return out;
}
