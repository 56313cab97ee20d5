// Texture-heavy: sixteen bilinear taps of one image, each with its own offset and weight.
#include "quad.fxh"

texture Image;
float4 taps[16];   // xy: offset in texture coordinates, z: weight

sampler ImageSampler = sampler_state
{
    Texture   = <Image>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU  = Clamp;
    AddressV  = Clamp;
};

float4 BlurPS(float2 Tex : TEXCOORD0) : COLOR
{
    float4 sum = 0;
    for (int k = 0; k < 16; k++)
        sum += taps[k].z * tex2D(ImageSampler, Tex + taps[k].xy);
    return sum;
}

technique T
{
    pass P0
    {
        VertexShader = compile vs_3_0 QuadVS();
        PixelShader  = compile ps_3_0 BlurPS();
    }
}
