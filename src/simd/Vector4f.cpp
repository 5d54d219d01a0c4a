/*
 * Element-wise operations on a four-float vector, each working directly on the elts array.
 */
#include "simd/Vector4f.h"

#include <cstring>

Vector4f::Vector4f(float x, float y, float z, float w) {
    elts[0] = x;
    elts[1] = y;
    elts[2] = z;
    elts[3] = w;
}

Vector4f::Vector4f(const Vector4f& v) {
    for (int i = 0; i < 4; i++) elts[i] = v.elts[i];
}

Vector4f& Vector4f::operator=(const Vector4f& rhs) {
    // memcpy must not be given overlapping ranges, so assigning a vector to itself skips the copy.
    if (this != &rhs) std::memcpy(elts, rhs.elts, sizeof(elts));
    return *this;
}

const Vector4f& Vector4f::operator+=(const Vector4f& rhs) {
    for (int i = 0; i < 4; i++) elts[i] += rhs.elts[i];
    return *this;
}

const Vector4f& Vector4f::operator-=(const Vector4f& rhs) {
    for (int i = 0; i < 4; i++) elts[i] -= rhs.elts[i];
    return *this;
}

const bool Vector4f::operator==(const Vector4f& rhs) {
    for (int i = 0; i < 4; i++) {
        // Floating-point equality, not a byte comparison: 0.0 equals -0.0, and a NaN lane makes a
        // vector unequal even to itself.
        if (!(elts[i] == rhs.elts[i])) return false;
    }
    return true;
}

// The index is not checked; i must be 0 to 3.
float& Vector4f::operator[](int i) { return elts[i]; }

float Vector4f::operator[](int i) const { return elts[i]; }

void Vector4f::print(std::ostream& out) const {
    out << "<" << elts[0] << ", " << elts[1] << ", " << elts[2] << ", " << elts[3] << ">";
}

std::ostream& operator<<(std::ostream& out, const Vector4f& v) {
    v.print(out);
    return out;
}
