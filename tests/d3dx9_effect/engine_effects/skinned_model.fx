// Skinned model: each vertex follows up to four bones by weight, and takes two fixed lights and
// an ambient term per vertex. Bones are affine 4x3 matrices unless BONE_MATRIX says otherwise.
#define MaxBones 58
#ifndef BONE_MATRIX
#define BONE_MATRIX float4x3
#endif

BONE_MATRIX Bones[MaxBones];
float4x4 View;
float4x4 Projection;

float3 AmbientColor = float3(0.2, 0.2, 0.2);

static const int LightCount = 2;
static const float3 LightDirection[LightCount] = { { 0.0, 0.0, 1.0 }, { -1.0, 0.0, 0.0 } };
static const float3 LightColor[LightCount] = { { 0.5, 0.25, 0.0 }, { 0.0, 0.25, 0.5 } };

texture Texture;
sampler DiffuseSampler = sampler_state
{
    Texture = (Texture);
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
};

struct VS_INPUT
{
    float4 Position    : POSITION0;
    float3 Normal      : NORMAL0;
    float2 TexCoord    : TEXCOORD0;
    float4 BoneIndices : BLENDINDICES0;
    float4 BoneWeights : BLENDWEIGHT0;
};

struct VS_OUTPUT
{
    float4 Position : POSITION0;
    float3 Lighting : COLOR0;
    float2 TexCoord : TEXCOORD0;
};

VS_OUTPUT SkinnedVS(VS_INPUT input)
{
    VS_OUTPUT output = (VS_OUTPUT)0;

    BONE_MATRIX skinning = 0;
    skinning += Bones[input.BoneIndices.x] * input.BoneWeights.x;
    skinning += Bones[input.BoneIndices.y] * input.BoneWeights.y;
    skinning += Bones[input.BoneIndices.z] * input.BoneWeights.z;
    skinning += Bones[input.BoneIndices.w] * input.BoneWeights.w;

    float3 position = mul(input.Position, skinning).xyz;
    output.Position = mul(mul(float4(position, 1), View), Projection);

    float3 normal = normalize(mul(input.Normal, (float3x3)skinning));
    float3 light = AmbientColor;
    for (int i = 0; i < LightCount; i++)
        light += max(dot(normal, -LightDirection[i]), 0) * LightColor[i];
    output.Lighting = light;

    output.TexCoord = input.TexCoord;
    return output;
}

float4 SkinnedPS(VS_OUTPUT input) : COLOR0
{
    return tex2D(DiffuseSampler, input.TexCoord) * float4(input.Lighting, 1);
}

technique SkinnedEffect
{
    pass SkinnedPass
    {
        VertexShader = compile vs_2_0 SkinnedVS();
        PixelShader = compile ps_2_0 SkinnedPS();
    }
}
