#pragma once
// A 4x4 single-precision matrix stored row by row. Each row is one aligned
// 16-byte block, so a vector kernel loads a row with one 128-bit load.
// Members are out of line for the same reason as Vector4f's.

#include <ostream>

#include "simd/Vector4f.h"

class Matrix4f {
public:
    // Pass to the copying constructor to get the transpose.
    static const bool TRANSPOSE;

    alignas(16) float elts[4][4];

    // Leaves the elements unset.
    Matrix4f();
    Matrix4f(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20,
             float m21, float m22, float m23, float m30, float m31, float m32, float m33);
    Matrix4f(const Matrix4f& rhs, bool transpose);
    virtual ~Matrix4f();

    float* Ref();
    // M·v with each lane summed left to right in single precision, as
    // separate multiplies and adds.
    Vector4f operator*(const Vector4f& v);
    void Transpose();

    void print(std::ostream& out) const;
};

std::ostream& operator<<(std::ostream& out, const Matrix4f& m);
