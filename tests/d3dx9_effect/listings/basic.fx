// A basic effect: one pass whose vertex and pixel shaders come from arrays, picked through
// index arrays by ShaderIndex. Variants: plain colour, vertex colour, texture, texture times
// vertex colour, each without and with fog (the even and odd ShaderIndex values).
float4x4 WorldViewProj;
float4 DiffuseColor = float4(1, 1, 1, 1);
float3 FogColor;
float4 FogVector;  // the fog amount is dot(position, FogVector), clamped to 0..1
texture Texture;
sampler TextureSampler = sampler_state
{
    Texture = (Texture);
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = Point;
    AddressU = Clamp;
    AddressV = Clamp;
};
int ShaderIndex = 0;

struct VSOutput
{
    float4 Position : POSITION;
    float4 Diffuse : COLOR0;
    float2 TexCoord : TEXCOORD0;
    float Fog : TEXCOORD1;
};

float FogAmount(float4 position, uniform bool fog)
{
    return fog ? saturate(dot(position, FogVector)) : 0;
}

VSOutput VSBasic(float4 position : POSITION, uniform bool fog)
{
    VSOutput o;
    o.Position = mul(position, WorldViewProj);
    o.Diffuse = DiffuseColor;
    o.TexCoord = 0;
    o.Fog = FogAmount(position, fog);
    return o;
}

VSOutput VSBasicVc(float4 position : POSITION, float4 color : COLOR0, uniform bool fog)
{
    VSOutput o = VSBasic(position, fog);
    o.Diffuse *= color;
    return o;
}

VSOutput VSBasicTx(float4 position : POSITION, float2 texCoord : TEXCOORD0, uniform bool fog)
{
    VSOutput o = VSBasic(position, fog);
    o.TexCoord = texCoord;
    return o;
}

VSOutput VSBasicTxVc(float4 position : POSITION, float4 color : COLOR0, float2 texCoord : TEXCOORD0, uniform bool fog)
{
    VSOutput o = VSBasicTx(position, texCoord, fog);
    o.Diffuse *= color;
    return o;
}

float4 ApplyFog(float4 color, float fog, uniform bool enabled)
{
    if (enabled) color.rgb = lerp(color.rgb, FogColor, fog);
    return color;
}

float4 PSBasic(float4 diffuse : COLOR0, float fog : TEXCOORD1, uniform bool enabled) : COLOR
{
    return ApplyFog(diffuse, fog, enabled);
}

float4 PSBasicTx(float4 diffuse : COLOR0, float2 texCoord : TEXCOORD0, float fog : TEXCOORD1, uniform bool enabled) : COLOR
{
    return ApplyFog(tex2D(TextureSampler, texCoord) * diffuse, fog, enabled);
}

VertexShader VSArray[8] =
{
    compile vs_2_0 VSBasic(false),
    compile vs_2_0 VSBasicVc(false),
    compile vs_2_0 VSBasicTx(false),
    compile vs_2_0 VSBasicTxVc(false),
    compile vs_2_0 VSBasic(true),
    compile vs_2_0 VSBasicVc(true),
    compile vs_2_0 VSBasicTx(true),
    compile vs_2_0 VSBasicTxVc(true),
};

PixelShader PSArray[4] =
{
    compile ps_2_0 PSBasic(false),
    compile ps_2_0 PSBasic(true),
    compile ps_2_0 PSBasicTx(false),
    compile ps_2_0 PSBasicTx(true),
};

static const int VSIndices[8] = { 0, 4, 1, 5, 2, 6, 3, 7 };
static const int PSIndices[8] = { 0, 1, 0, 1, 2, 3, 2, 3 };

technique BasicEffect
{
    pass
    {
        VertexShader = (VSArray[VSIndices[ShaderIndex]]);
        PixelShader = (PSArray[PSIndices[ShaderIndex]]);
    }
}
