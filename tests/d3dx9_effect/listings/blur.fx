// An unrolled tap loop with weights from an array, the swizzle rules of ps_2_0 for the
// .zw half of each coordinate register, and a row-major matrix packed by pragma.
#pragma pack_matrix(row_major)
float4 weights[3];
float4x4 colourMatrix;
texture source;
sampler sourceSampler = sampler_state { Texture = <source>; MinFilter = Linear; MagFilter = Linear; AddressU = Clamp; };

float4 blurPS(float4 taps[3] : TEXCOORD0) : COLOR
{
    float4 sum = 0;
    [unroll] for (int k = 0; k < 3; k++)
        sum += weights[k] * (tex2D(sourceSampler, taps[k].xy) + tex2D(sourceSampler, taps[k].zw));
    return mul(sum, colourMatrix);
}

technique Blur { pass { PixelShader = compile ps_2_0 blurPS(); } }
