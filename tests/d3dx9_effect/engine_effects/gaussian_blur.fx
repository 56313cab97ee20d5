// Separable Gaussian blur: fifteen taps along one axis, their offsets and weights set by the
// application for each direction.
#define SAMPLE_COUNT 15

sampler TextureSampler : register(s0);

float2 SampleOffsets[SAMPLE_COUNT] : register(c0);
float SampleWeights[SAMPLE_COUNT] : register(c15);

float4 GaussianBlurPS(float2 texCoord : TEXCOORD0) : COLOR0
{
    float4 c = 0;

    for (int i = 0; i < SAMPLE_COUNT; i++)
    {
        c += tex2D(TextureSampler, texCoord + SampleOffsets[i]) * SampleWeights[i];
    }

    return c;
}

technique GaussianBlur
{
    pass Pass1
    {
        PixelShader = compile ps_2_0 GaussianBlurPS();
    }
}
