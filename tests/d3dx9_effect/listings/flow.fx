// Branches flattened into selects, a loop with a data-dependent break, and clip().
float threshold;
float4 flowPS(float4 colour : COLOR0, float2 uv : TEXCOORD0) : COLOR
{
    float4 result = colour;
    if (colour.r > threshold)
        result.rgb = colour.bgr;
    else
        result *= 0.5;
    float steps = 0;
    for (int i = 0; i < 3; i++) {
        if (uv.x < i * 0.25) break;
        steps += 1;
    }
    clip(colour.a - 0.1);
    return result + steps;
}
technique Flow { pass { PixelShader = compile ps_2_0 flowPS(); } }
