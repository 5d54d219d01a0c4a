#pragma once
// x86-64 batch transform kernels. The 128-bit ones repeat the NEON kernels'
// lane arithmetic on SSE registers so every platform computes the same
// outputs; the 256- and 512-bit ones do the plain kernel's work on two and
// four vectors per instruction.

class Matrix4f;
class Vector4f;

void BatchTransformSSE(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len);
void BatchTransformFMA(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len);
void BatchTransformAVX(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len);
void BatchTransformAVX512(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len);
