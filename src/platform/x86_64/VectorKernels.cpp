// Each kernel carries its instruction set as a function attribute, so only
// these functions use FMA, AVX or AVX-512 and the rest of the program runs
// on any x86-64 processor. The build's -ffp-contract=off still holds here:
// a separate multiply and add stays two roundings.

#include "platform/x86_64/VectorKernels.h"

#include <immintrin.h>

#include "simd/Matrix4f.h"
#include "simd/Vector4f.h"

namespace {

const int AVX_VECTORS = 2;
const int AVX512_VECTORS = 4;

}  // namespace

// Lane k of the result is v[k] times the sum of row k of the matrix that m
// is the transpose of: the input is multiplied with whole rows, not with
// broadcast lanes.
void MatrixMultiplySSE(Matrix4f& m, Vector4f* vin, Vector4f* vout) {
    float* rows = m.Ref();
    __m128 row0 = _mm_load_ps(rows + 0);
    __m128 row1 = _mm_load_ps(rows + 4);
    __m128 row2 = _mm_load_ps(rows + 8);
    __m128 row3 = _mm_load_ps(rows + 12);
    __m128 v = _mm_load_ps(vin->elts);
    __m128 acc = _mm_setzero_ps();
    acc = _mm_add_ps(acc, _mm_mul_ps(v, row0));
    acc = _mm_add_ps(acc, _mm_mul_ps(v, row1));
    acc = _mm_add_ps(acc, _mm_mul_ps(v, row2));
    acc = _mm_add_ps(acc, _mm_mul_ps(v, row3));
    _mm_store_ps(vout->elts, acc);
}

void BatchTransformSSE(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len) {
    Matrix4f mt(m, Matrix4f::TRANSPOSE);
    while (len > 0) {
        MatrixMultiplySSE(mt, vin, vout);
        vin++;
        vout++;
        len--;
    }
}

// acc = v * row + acc with one rounding per row, rows 0 to 3.
__attribute__((target("fma"))) void MatrixMultiplyFMA(__m128* m, Vector4f* vin, Vector4f* vout) {
    __m128 v = _mm_load_ps(vin->elts);
    __m128 acc = _mm_setzero_ps();
    acc = _mm_fmadd_ps(v, m[0], acc);
    acc = _mm_fmadd_ps(v, m[1], acc);
    acc = _mm_fmadd_ps(v, m[2], acc);
    acc = _mm_fmadd_ps(v, m[3], acc);
    _mm_store_ps(vout->elts, acc);
}

void BatchTransformFMA(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len) {
    float* rows = m.Ref();
    __m128 matrix_expanded[4];
    for (int r = 0; r < 4; r++) matrix_expanded[r] = _mm_load_ps(rows + 4 * r);
    while (len > 0) {
        MatrixMultiplyFMA(matrix_expanded, vin, vout);
        vin++;
        vout++;
        len--;
    }
}

// The batch arrays are only 16-byte aligned, so the wide kernels load and
// store unaligned; each row is repeated in every 128-bit lane group.
__attribute__((target("avx"))) void MatrixMultiplyAVX(Matrix4f& m, Vector4f* vin, Vector4f* vout) {
    float* rows = m.Ref();
    __m256 row0 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(rows + 0));
    __m256 row1 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(rows + 4));
    __m256 row2 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(rows + 8));
    __m256 row3 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(rows + 12));
    __m256 v = _mm256_loadu_ps(reinterpret_cast<const float*>(vin));
    __m256 acc = _mm256_setzero_ps();
    acc = _mm256_add_ps(acc, _mm256_mul_ps(v, row0));
    acc = _mm256_add_ps(acc, _mm256_mul_ps(v, row1));
    acc = _mm256_add_ps(acc, _mm256_mul_ps(v, row2));
    acc = _mm256_add_ps(acc, _mm256_mul_ps(v, row3));
    _mm256_storeu_ps(reinterpret_cast<float*>(vout), acc);
}

__attribute__((target("avx512f"))) void MatrixMultiplyAVX512(Matrix4f& m, Vector4f* vin, Vector4f* vout) {
    float* rows = m.Ref();
    __m512 row0 = _mm512_broadcast_f32x4(_mm_load_ps(rows + 0));
    __m512 row1 = _mm512_broadcast_f32x4(_mm_load_ps(rows + 4));
    __m512 row2 = _mm512_broadcast_f32x4(_mm_load_ps(rows + 8));
    __m512 row3 = _mm512_broadcast_f32x4(_mm_load_ps(rows + 12));
    __m512 v = _mm512_loadu_ps(vin);
    __m512 acc = _mm512_setzero_ps();
    acc = _mm512_add_ps(acc, _mm512_mul_ps(v, row0));
    acc = _mm512_add_ps(acc, _mm512_mul_ps(v, row1));
    acc = _mm512_add_ps(acc, _mm512_mul_ps(v, row2));
    acc = _mm512_add_ps(acc, _mm512_mul_ps(v, row3));
    _mm512_storeu_ps(vout, acc);
}

namespace {

// Whole groups go through the wide kernel, the rest one by one through the
// 128-bit kernel, which does the same lane arithmetic.
void BatchTransformWide(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len,
                        void (*wide)(Matrix4f&, Vector4f*, Vector4f*), int width) {
    Matrix4f mt(m, Matrix4f::TRANSPOSE);
    while (len >= width) {
        wide(mt, vin, vout);
        vin += width;
        vout += width;
        len -= width;
    }
    while (len > 0) {
        MatrixMultiplySSE(mt, vin, vout);
        vin++;
        vout++;
        len--;
    }
}

}  // namespace

void BatchTransformAVX(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len) {
    BatchTransformWide(m, vin, vout, len, MatrixMultiplyAVX, AVX_VECTORS);
}

void BatchTransformAVX512(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len) {
    BatchTransformWide(m, vin, vout, len, MatrixMultiplyAVX512, AVX512_VECTORS);
}
