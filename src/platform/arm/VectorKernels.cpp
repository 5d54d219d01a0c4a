// The only source built with NEON and VFPv4 code generation (see
// module.cmake); it is entered only after the processor reports NEON. It
// holds nothing but the kernels: any inline or template code compiled here
// could be the copy the linker keeps for the whole program, which would
// then need NEON everywhere.

#include "platform/arm/VectorKernels.h"

#include <arm_neon.h>

#include "simd/Matrix4f.h"
#include "simd/Vector4f.h"

#if !defined(__ARM_NEON) || !defined(__ARM_FEATURE_FMA)
#error "the vector kernels need NEON and fused multiply-add code generation"
#endif

void MatrixMultiplyNEON(Matrix4f& m, Vector4f* vin, Vector4f* vout);
void MatrixMultiplyFMA(float32x4_t* m, Vector4f* vin, Vector4f* vout);

// m is the transpose of the batch's matrix. The input is multiplied with
// whole rows, not with broadcast lanes: lane k of the result is v[k] times
// the sum of row k of the original matrix.
void MatrixMultiplyNEON(Matrix4f& m, Vector4f* vin, Vector4f* vout) {
    float* rows = m.Ref();
    float32x4_t row0 = vld1q_f32(rows + 0);
    float32x4_t row1 = vld1q_f32(rows + 4);
    float32x4_t row2 = vld1q_f32(rows + 8);
    float32x4_t row3 = vld1q_f32(rows + 12);
    float32x4_t v = vld1q_f32(vin->elts);
    float32x4_t acc = vdupq_n_f32(0.0f);
    acc = vaddq_f32(acc, vmulq_f32(v, row0));
    acc = vaddq_f32(acc, vmulq_f32(v, row1));
    acc = vaddq_f32(acc, vmulq_f32(v, row2));
    acc = vaddq_f32(acc, vmulq_f32(v, row3));
    vst1q_f32(vout->elts, acc);
}

void BatchTransformNEON(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len) {
    Matrix4f mt(m, Matrix4f::TRANSPOSE);
    while (len > 0) {
        MatrixMultiplyNEON(mt, vin, vout);
        vin++;
        vout++;
        len--;
    }
}

// acc = acc + v * row with one rounding per row, rows 0 to 3.
void MatrixMultiplyFMA(float32x4_t* m, Vector4f* vin, Vector4f* vout) {
    float32x4_t v = vld1q_f32(vin->elts);
    float32x4_t acc = vdupq_n_f32(0.0f);
    acc = vfmaq_f32(acc, v, m[0]);
    acc = vfmaq_f32(acc, v, m[1]);
    acc = vfmaq_f32(acc, v, m[2]);
    acc = vfmaq_f32(acc, v, m[3]);
    vst1q_f32(vout->elts, acc);
}

void BatchTransformFMA(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len) {
    float* rows = m.Ref();
    float32x4_t matrix_expanded[4];
    for (int r = 0; r < 4; r++) matrix_expanded[r] = vld1q_f32(rows + 4 * r);
    while (len > 0) {
        MatrixMultiplyFMA(matrix_expanded, vin, vout);
        vin++;
        vout++;
        len--;
    }
}
