#pragma once
// A 4x4 matrix in the row-vector convention of D3DMATRIX, and its product, for the state the
// fixed-function stages derive from the transforms.
#include <d3d9types.h>

namespace glow::d3d9 {

struct Matrix {
    float m[4][4];
};

inline Matrix of(const D3DMATRIX& d) {
    Matrix r;
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) r.m[i][j] = d.m[i][j];
    return r;
}

// Summed in k order from zero, so every user of a product gets the same bits.
inline Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (unsigned k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

}  // namespace glow::d3d9
