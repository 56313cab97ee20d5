// Bloom, first step: keeps what is brighter than the threshold, rescaled so the threshold maps
// to black and white stays white.
sampler SceneSampler : register(s0);

float BloomThreshold < string UIName = "Threshold"; float UIMin = 0.0; float UIMax = 1.0; > = 0.25;

float4 BloomExtractPS(float2 texCoord : TEXCOORD0) : COLOR0
{
    float4 c = tex2D(SceneSampler, texCoord);
    return saturate((c - BloomThreshold) / (1 - BloomThreshold));
}

technique BloomExtract
{
    pass Pass1
    {
        PixelShader = compile ps_2_0 BloomExtractPS();
    }
}
