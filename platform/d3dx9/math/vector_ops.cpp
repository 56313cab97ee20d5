// Vector lengths, products, normalization and transforms by a matrix (row vector on the left).
#include <d3dx9math.h>

#include <cmath>

FLOAT WINAPI D3DXVec3Length(const D3DXVECTOR3* v)
{
    return std::sqrt(D3DXVec3Dot(v, v));
}

FLOAT WINAPI D3DXVec3Dot(const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    return v1->x * v2->x + v1->y * v2->y + v1->z * v2->z;
}

// Swapping v1 and v2 flips the sign: x cross y is +z, y cross x is -z. The local lets out be
// either input.
D3DXVECTOR3* WINAPI D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* v1, const D3DXVECTOR3* v2)
{
    const D3DXVECTOR3 r(v1->y * v2->z - v1->z * v2->y, v1->z * v2->x - v1->x * v2->z, v1->x * v2->y - v1->y * v2->x);
    *out = r;
    return out;
}

// A zero vector gives a zero vector instead of a division by zero. The length is computed before
// out is written, so normalizing in place works.
D3DXVECTOR3* WINAPI D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v)
{
    const FLOAT length = D3DXVec3Length(v);
    *out = length > 0.0f ? *v / length : D3DXVECTOR3(0, 0, 0);
    return out;
}

// Setting w to 1 makes the fourth matrix row, the translation, take part. No divide by w follows.
D3DXVECTOR4* WINAPI D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR4 point(*v, 1.0f);
    return D3DXVec4Transform(out, &point, m);
}

// Divides by w, which projections need: (2, 4, 6, 2) becomes (1, 2, 3). m must give v a nonzero w.
D3DXVECTOR3* WINAPI D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    *out = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    return out;
}

// Setting w to 0 cancels the translation row. The result is not renormalized, so a scaling matrix
// changes its length.
D3DXVECTOR3* WINAPI D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR4 direction(*v, 0.0f);
    D3DXVECTOR4 r;
    D3DXVec4Transform(&r, &direction, m);
    *out = D3DXVECTOR3(r.x, r.y, r.z);
    return out;
}

FLOAT WINAPI D3DXVec4Length(const D3DXVECTOR4* v)
{
    return std::sqrt(D3DXVec4Dot(v, v));
}

FLOAT WINAPI D3DXVec4Dot(const D3DXVECTOR4* v1, const D3DXVECTOR4* v2)
{
    return v1->x * v2->x + v1->y * v2->y + v1->z * v2->z + v1->w * v2->w;
}

// Each output component is the dot product of v with one column of m. All four are computed before
// the write, so out may be v.
D3DXVECTOR4* WINAPI D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DXMATRIX* m)
{
    const D3DXVECTOR4 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + v->w * m->_41,
                        v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + v->w * m->_42,
                        v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + v->w * m->_43,
                        v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + v->w * m->_44);
    *out = r;
    return out;
}

// w counts toward the length and is scaled along with the rest; a zero vector stays zero.
D3DXVECTOR4* WINAPI D3DXVec4Normalize(D3DXVECTOR4* out, const D3DXVECTOR4* v)
{
    const FLOAT length = D3DXVec4Length(v);
    *out = length > 0.0f ? *v / length : D3DXVECTOR4(0, 0, 0, 0);
    return out;
}
