// Transcendental-heavy: tiles and stripes from frac, each tile shaded from its own hashed
// number and a rounded bevel.
#include "quad.fxh"

float4 tiling;   // x: tiles across, y: stripes per tile, z: bevel width, w: hash scale

float4 TilesPS(float2 Tex : TEXCOORD0) : COLOR
{
    float2 p = Tex * tiling.x;
    float2 inTile = frac(p);
    float2 tile = p - inTile;
    float hash = frac(frac(tile.x * 0.1317 + tile.y * 0.2871) * tiling.w + tile.x * tile.y * 0.0137);
    float2 edge = min(inTile, 1 - inTile);
    float bevel = saturate(min(edge.x, edge.y) / tiling.z);
    float stripe = frac((inTile.x + inTile.y) * tiling.y + hash);
    float band = saturate(abs(stripe - 0.5) * 4 - 0.5);
    float3 base = frac(hash * float3(1.0, 3.7, 7.3) + float3(0.1, 0.4, 0.7));
    return float4(base * (0.4 + 0.6 * band) * bevel, 1);
}

technique T
{
    pass P0
    {
        VertexShader = compile vs_3_0 QuadVS();
        PixelShader  = compile ps_3_0 TilesPS();
    }
}
