// Matrix-heavy: a dense grid skinned by four bones a vertex out of a bone matrix array, the
// normal turned by the same blend, shaded by a trivial pixel program.
float4x3 bones[32];
float4 lightDir;

struct SKIN_OUTPUT
{
    float4 Pos    : POSITION;
    float4 Colour : TEXCOORD0;
};

SKIN_OUTPUT SkinVS(float4 Pos : POSITION, float3 Normal : NORMAL, float4 Indices : BLENDINDICES,
                   float4 Weights : BLENDWEIGHT)
{
    SKIN_OUTPUT Out;
    float3 position = 0;
    float3 normal = 0;
    for (int i = 0; i < 4; i++) {
        float4x3 bone = bones[(int)Indices[i]];
        position += Weights[i] * mul(Pos, bone);
        normal += Weights[i] * mul(Normal, (float3x3)bone);
    }
    Out.Pos = float4(position, 1);
    float3 n = normalize(normal);
    float light = saturate(dot(n, lightDir.xyz));
    Out.Colour = float4(0.5 + 0.5 * n.xy, light, 1);
    return Out;
}

float4 SkinPS(float4 Colour : TEXCOORD0) : COLOR
{
    return Colour;
}

technique T
{
    pass P0
    {
        VertexShader = compile vs_3_0 SkinVS();
        PixelShader  = compile ps_3_0 SkinPS();
    }
}
