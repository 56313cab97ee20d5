// Branchy: a mask texture picks one of two different shadings per pixel through a real
// branch, so neighbouring pixels can take different paths.
#include "quad.fxh"

texture Mask;
float4 bright;
float4 dark;

sampler MaskSampler = sampler_state
{
    Texture   = <Mask>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU  = Clamp;
    AddressV  = Clamp;
};

float4 BranchPS(float2 Tex : TEXCOORD0) : COLOR
{
    float4 m = tex2D(MaskSampler, Tex);
    float3 colour;
    [branch] if (m.r > 0.5) {
        float2 p = Tex * 9 + m.gb;
        float s = sin(p.x) * sin(p.y);
        float3 n = normalize(float3(cos(p.x), cos(p.y), 2));
        colour = bright.rgb * (0.5 + 0.5 * s) + pow(saturate(n.z), 8) * 0.25;
    } else {
        float2 q = (Tex - 0.5) * 4;
        float r = sqrt(dot(q, q));
        colour = dark.rgb * exp(-r) + m.g * 0.2;
    }
    return float4(colour, 1);
}

technique T
{
    pass P0
    {
        VertexShader = compile vs_3_0 QuadVS();
        PixelShader  = compile ps_3_0 BranchPS();
    }
}
