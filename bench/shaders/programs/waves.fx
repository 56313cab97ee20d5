// Transcendental-heavy: a height field summed from four travelling sine waves, coloured
// through three more sines.
#include "quad.fxh"

float4 waves[4];   // xy: direction times frequency, z: phase, w: amplitude

float4 WavesPS(float2 Tex : TEXCOORD0) : COLOR
{
    float2 p = Tex * 6;
    float h = 0;
    for (int i = 0; i < 4; i++)
        h += waves[i].w * sin(dot(p, waves[i].xy) + waves[i].z);
    float3 colour = 0.5 + 0.5 * sin(h * float3(2.0, 2.7, 3.4) + float3(0, 1.1, 2.3));
    return float4(colour, 1);
}

technique T
{
    pass P0
    {
        VertexShader = compile vs_3_0 QuadVS();
        PixelShader  = compile ps_3_0 WavesPS();
    }
}
