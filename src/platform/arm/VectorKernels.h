#pragma once
// NEON batch transform kernels, shared by 32- and 64-bit ARM.

class Matrix4f;
class Vector4f;

void BatchTransformNEON(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len);
void BatchTransformFMA(Matrix4f& m, Vector4f* vin, Vector4f* vout, int len);
