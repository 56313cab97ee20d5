// Matrices built from parameters: identity, translation, scaling, rotations, camera and
// projection, each as the row-vector, left-handed convention defines it.
#include <d3dx9math.h>

#include <cmath>

namespace {

D3DXMATRIX* setRows(D3DXMATRIX* out, const D3DXMATRIX& value)
{
    *out = value;
    return out;
}

}  // namespace

D3DXMATRIX* WINAPI D3DXMatrixIdentity(D3DXMATRIX* out)
{
    return setRows(out, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
}

BOOL WINAPI D3DXMatrixIsIdentity(const D3DXMATRIX* m)
{
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            if (m->m[row][col] != (row == col ? 1.0f : 0.0f))
                return FALSE;
    return TRUE;
}

D3DXMATRIX* WINAPI D3DXMatrixTranslation(D3DXMATRIX* out, FLOAT x, FLOAT y, FLOAT z)
{
    return setRows(out, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1));
}

D3DXMATRIX* WINAPI D3DXMatrixScaling(D3DXMATRIX* out, FLOAT sx, FLOAT sy, FLOAT sz)
{
    return setRows(out, D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1));
}

// A positive angle turns y toward z (looking down +x, clockwise in a left-handed frame).
D3DXMATRIX* WINAPI D3DXMatrixRotationX(D3DXMATRIX* out, FLOAT angle)
{
    const FLOAT c = std::cos(angle), s = std::sin(angle);
    return setRows(out, D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1));
}

// A positive angle turns z toward x.
D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* out, FLOAT angle)
{
    const FLOAT c = std::cos(angle), s = std::sin(angle);
    return setRows(out, D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1));
}

// A positive angle turns x toward y.
D3DXMATRIX* WINAPI D3DXMatrixRotationZ(D3DXMATRIX* out, FLOAT angle)
{
    const FLOAT c = std::cos(angle), s = std::sin(angle);
    return setRows(out, D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
}

// The camera's axes become the matrix columns; the last row moves the eye to the origin.
D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                                      const D3DXVECTOR3* up)
{
    D3DXVECTOR3 zaxis = *at - *eye;
    D3DXVec3Normalize(&zaxis, &zaxis);
    D3DXVECTOR3 xaxis;
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    D3DXVECTOR3 yaxis;
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    return setRows(out, D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0,
                                   xaxis.y, yaxis.y, zaxis.y, 0,
                                   xaxis.z, yaxis.z, zaxis.z, 0,
                                   -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye),
                                   -D3DXVec3Dot(&zaxis, eye), 1));
}

// Maps view depth zn..zf to 0..1 and puts view z into w for the perspective divide.
D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, FLOAT fovy, FLOAT aspect, FLOAT zn, FLOAT zf)
{
    const FLOAT yScale = 1.0f / std::tan(fovy / 2.0f);
    const FLOAT xScale = yScale / aspect;
    const FLOAT depth = zf / (zf - zn);
    return setRows(out, D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, depth, 1, 0, 0, -zn * depth, 0));
}

D3DXMATRIX* WINAPI D3DXMatrixOrthoLH(D3DXMATRIX* out, FLOAT w, FLOAT h, FLOAT zn, FLOAT zf)
{
    return setRows(out, D3DXMATRIX(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0,
                                   0, 0, zn / (zn - zf), 1));
}
