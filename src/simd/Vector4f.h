#pragma once
// Four single-precision floats that fill exactly one 128-bit vector register.
// The 16-byte alignment lets the vector kernels load and store a whole
// vector with one aligned instruction, wherever the object lives.
//
// Every member is defined out of line on purpose: the vector-kernel source
// is compiled for a wider instruction set, and an inline member emitted
// there could be the copy the linker keeps for the whole program.

#include <ostream>

class alignas(16) Vector4f {
public:
    float elts[4];

    // Leaves the lanes unset, so raw aligned buffers can hold vectors.
    Vector4f() = default;
    Vector4f(float x, float y, float z, float w);
    Vector4f(const Vector4f& v);

    Vector4f& operator=(const Vector4f& rhs);
    const Vector4f& operator+=(const Vector4f& rhs);
    const Vector4f& operator-=(const Vector4f& rhs);
    const bool operator==(const Vector4f& rhs);

    float& operator[](int i);
    float operator[](int i) const;

    void print(std::ostream& out) const;
};

std::ostream& operator<<(std::ostream& out, const Vector4f& v);
