// Bloom, last step: the blurred bright parts over the scene, each with its own intensity and
// saturation, the scene darkened where the bloom is strong so that the sum stays in range.
sampler BloomSampler : register(s0);
sampler BaseSampler : register(s1);

float BloomIntensity  < string UIName = "Bloom intensity"; >  = 1.25;
float BaseIntensity   < string UIName = "Base intensity"; >   = 1.0;
float BloomSaturation < string UIName = "Bloom saturation"; > = 1.0;
float BaseSaturation  < string UIName = "Base saturation"; >  = 1.0;

static const float3 Gray = { 0.3, 0.59, 0.11 };

// Moves a colour towards or away from its own grey.
float4 AdjustSaturation(float4 color, float saturation)
{
    float grey = dot(color, Gray);
    return lerp(grey, color, saturation);
}

float4 BloomCombinePS(float2 texCoord : TEXCOORD0) : COLOR0
{
    float4 bloom = tex2D(BloomSampler, texCoord);
    float4 base = tex2D(BaseSampler, texCoord);

    bloom = AdjustSaturation(bloom, BloomSaturation) * BloomIntensity;
    base = AdjustSaturation(base, BaseSaturation) * BaseIntensity;

    base *= (1 - saturate(bloom));
    return base + bloom;
}

technique BloomCombine
{
    pass Pass1
    {
        PixelShader = compile ps_2_0 BloomCombinePS();
    }
}
