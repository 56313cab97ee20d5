// Texture-heavy with dependent reads: a tiled offset map moves the read of the image, and
// the image's colour picks the place read from a palette.
#include "quad.fxh"

texture Offsets;
texture Image;
texture Palette;
float4 warp;   // x: offset map tiling, y: offset strength, z: palette row spread

sampler OffsetSampler = sampler_state
{
    Texture   = <Offsets>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU  = Wrap;
    AddressV  = Wrap;
};

sampler ImageSampler = sampler_state
{
    Texture   = <Image>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU  = Clamp;
    AddressV  = Clamp;
};

sampler PaletteSampler = sampler_state
{
    Texture   = <Palette>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU  = Clamp;
    AddressV  = Clamp;
};

float4 DependentPS(float2 Tex : TEXCOORD0) : COLOR
{
    float4 offset = tex2D(OffsetSampler, Tex * warp.x);
    float4 image = tex2D(ImageSampler, Tex + (offset.xy - 0.5) * warp.y);
    float4 shade = tex2D(PaletteSampler, float2(image.r, image.g * warp.z + offset.z * (1 - warp.z)));
    return float4(shade.rgb * (0.5 + 0.5 * image.b), 1);
}

technique T
{
    pass P0
    {
        VertexShader = compile vs_3_0 QuadVS();
        PixelShader  = compile ps_3_0 DependentPS();
    }
}
