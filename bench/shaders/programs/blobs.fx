// Transcendental-heavy: eight soft blobs, each a Gaussian through exp, and a tone curve
// through exp of their sum.
#include "quad.fxh"

float4 blobs[8];   // xy: centre, z: sharpness, w: strength
float4 tint;

float4 BlobsPS(float2 Tex : TEXCOORD0) : COLOR
{
    float field = 0;
    float3 colour = 0;
    for (int i = 0; i < 8; i++) {
        float2 d = Tex - blobs[i].xy;
        float g = blobs[i].w * exp(-blobs[i].z * dot(d, d));
        field += g;
        colour += g * frac(float3(0.13, 0.37, 0.71) * (i + 1));
    }
    float tone = 1 - exp(-2 * field);
    return float4(tone * (tint.rgb + colour / (field + 0.001)) * 0.5, 1);
}

technique T
{
    pass P0
    {
        VertexShader = compile vs_3_0 QuadVS();
        PixelShader  = compile ps_3_0 BlobsPS();
    }
}
