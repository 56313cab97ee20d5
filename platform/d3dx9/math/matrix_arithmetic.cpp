// Matrix products, transpose, determinant and inverse, and the D3DXMATRIX operators.
#include <d3dx9math.h>

#include <cmath>

// With row vectors the product applies m1 first and m2 second. It is built in a local so that out
// may be m1 or m2, which operator*= relies on.
D3DXMATRIX* WINAPI D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2)
{
    D3DXMATRIX product;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            product.m[row][col] = m1->m[row][0] * m2->m[0][col] + m1->m[row][1] * m2->m[1][col] +
                                  m1->m[row][2] * m2->m[2][col] + m1->m[row][3] * m2->m[3][col];
    *out = product;
    return out;
}

// The local result allows transposing in place; writing straight to out would overwrite elements
// still to be read.
D3DXMATRIX* WINAPI D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m)
{
    D3DXMATRIX result;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            result.m[row][col] = m->m[col][row];
    *out = result;
    return out;
}

namespace {

// Cofactors in double precision, so a nearly singular float matrix loses as little as possible.
struct Cofactors {
    // Stored already transposed, as the adjugate: c[row][col] divided by the determinant is the
    // inverse's element at the same place.
    double c[4][4];
    double determinant;
};

// Expands along pairs of rows, so twelve 2x2 minors serve both the determinant and all sixteen
// cofactors. For diag(2, 3, 4, 5), s0 = 6 and c5 = 20 give the determinant 120; the first cofactor
// is 3·20 = 60, and 60 / 120 = 1/2 is the inverse's first element.
Cofactors cofactorsOf(const D3DXMATRIX& m)
{
    double a[16];
    // Row-major flattening: a[6] is m[1][2].
    for (int i = 0; i < 16; ++i)
        a[i] = m.m[i / 4][i % 4];
    // 2x2 minors of the bottom two rows and of the top two rows.
    const double s0 = a[0] * a[5] - a[4] * a[1], s1 = a[0] * a[6] - a[4] * a[2];
    const double s2 = a[0] * a[7] - a[4] * a[3], s3 = a[1] * a[6] - a[5] * a[2];
    const double s4 = a[1] * a[7] - a[5] * a[3], s5 = a[2] * a[7] - a[6] * a[3];
    const double c5 = a[10] * a[15] - a[14] * a[11], c4 = a[9] * a[15] - a[13] * a[11];
    const double c3 = a[9] * a[14] - a[13] * a[10], c2 = a[8] * a[15] - a[12] * a[11];
    const double c1 = a[8] * a[14] - a[12] * a[10], c0 = a[8] * a[13] - a[12] * a[9];
    Cofactors r;
    // Each top minor meets the bottom minor of the two columns it leaves out, so the indices in a
    // pair add up to 5.
    r.determinant = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    const double adj[16] = {
        a[5] * c5 - a[6] * c4 + a[7] * c3,    -a[1] * c5 + a[2] * c4 - a[3] * c3,
        a[13] * s5 - a[14] * s4 + a[15] * s3, -a[9] * s5 + a[10] * s4 - a[11] * s3,
        -a[4] * c5 + a[6] * c2 - a[7] * c1,   a[0] * c5 - a[2] * c2 + a[3] * c1,
        -a[12] * s5 + a[14] * s2 - a[15] * s1, a[8] * s5 - a[10] * s2 + a[11] * s1,
        a[4] * c4 - a[5] * c2 + a[7] * c0,    -a[0] * c4 + a[1] * c2 - a[3] * c0,
        a[12] * s4 - a[13] * s2 + a[15] * s0, -a[8] * s4 + a[9] * s2 - a[11] * s0,
        -a[4] * c3 + a[5] * c1 - a[6] * c0,   a[0] * c3 - a[1] * c1 + a[2] * c0,
        -a[12] * s3 + a[13] * s1 - a[14] * s0, a[8] * s3 - a[9] * s1 + a[10] * s0,
    };
    for (int i = 0; i < 16; ++i)
        r.c[i / 4][i % 4] = adj[i];
    return r;
}

}  // namespace

FLOAT WINAPI D3DXMatrixDeterminant(const D3DXMATRIX* m)
{
    return static_cast<FLOAT>(cofactorsOf(*m).determinant);
}

// Returns nullptr and leaves out untouched if m has no usable inverse. out may be m itself, as the
// cofactors are complete before the first write.
D3DXMATRIX* WINAPI D3DXMatrixInverse(D3DXMATRIX* out, FLOAT* determinant, const D3DXMATRIX* m)
{
    const Cofactors cof = cofactorsOf(*m);
    const FLOAT det = static_cast<FLOAT>(cof.determinant);
    // Written before the check, so the caller receives the value on failure too.
    if (determinant)
        *determinant = det;
    // Tests the value after narrowing to float: a determinant of 1e-60 is nonzero as a double but
    // becomes 0 here and counts as singular.
    if (det == 0.0f || !std::isfinite(det))
        return nullptr;
    // Divides by the double, not the narrowed det, to keep the extra precision until the final
    // cast.
    const double scale = 1.0 / cof.determinant;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            out->m[row][col] = static_cast<FLOAT>(cof.c[row][col] * scale);
    return out;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& mat)
{
    D3DXMatrixMultiply(this, this, &mat);
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& mat)
{
    for (int i = 0; i < 16; ++i)
        m[i / 4][i % 4] += mat.m[i / 4][i % 4];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& mat)
{
    for (int i = 0; i < 16; ++i)
        m[i / 4][i % 4] -= mat.m[i / 4][i % 4];
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(FLOAT f)
{
    for (int i = 0; i < 16; ++i)
        m[i / 4][i % 4] *= f;
    return *this;
}

// Divides once and multiplies sixteen times, so the last bit can differ from dividing each
// element.
D3DXMATRIX& D3DXMATRIX::operator/=(FLOAT f)
{
    return *this *= 1.0f / f;
}

D3DXMATRIX D3DXMATRIX::operator-() const
{
    return *this * -1.0f;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& mat) const
{
    D3DXMATRIX result;
    D3DXMatrixMultiply(&result, this, &mat);
    return result;
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& mat) const
{
    D3DXMATRIX result = *this;
    return result += mat;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& mat) const
{
    D3DXMATRIX result = *this;
    return result -= mat;
}

D3DXMATRIX D3DXMATRIX::operator*(FLOAT f) const
{
    D3DXMATRIX result = *this;
    return result *= f;
}

D3DXMATRIX D3DXMATRIX::operator/(FLOAT f) const
{
    D3DXMATRIX result = *this;
    return result /= f;
}

// Exact comparison without tolerance: 0 equals -0, and a matrix holding NaN is unequal even to
// itself.
BOOL D3DXMATRIX::operator==(const D3DXMATRIX& mat) const
{
    for (int i = 0; i < 16; ++i)
        if (m[i / 4][i % 4] != mat.m[i / 4][i % 4])
            return FALSE;
    return TRUE;
}
