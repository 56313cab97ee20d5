// Sprite batch: screen quads with a colour and a texture coordinate per corner, moved by one
// transform, drawn as the texture times the vertex colour.
float4x4 MatrixTransform : register(vs, c0) < string UIName = "Sprite transform"; >;

texture SpriteTexture < string ResourceName = "sprites.png"; >;
sampler TextureSampler : register(s0) = sampler_state
{
    Texture = <SpriteTexture>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
    AddressU = Clamp;
    AddressV = Clamp;
};

struct VSOutput
{
    float4 Position : POSITION0;
    float4 Color    : COLOR0;
    float2 TexCoord : TEXCOORD0;
};

VSOutput SpriteVertexShader(float4 position : POSITION0, float4 color : COLOR0, float2 texCoord : TEXCOORD0)
{
    VSOutput output = (VSOutput)0;
    output.Position = mul(position, MatrixTransform);
    output.Color = color;
    output.TexCoord = texCoord;
    return output;
}

float4 SpritePixelShader(float4 color : COLOR0, float2 texCoord : TEXCOORD0) : COLOR0
{
    return tex2D(TextureSampler, texCoord) * color;
}

Technique SpriteBatch
{
    Pass P0
    {
        VertexShader = compile vs_2_0 SpriteVertexShader();
        PixelShader  = compile ps_2_0 SpritePixelShader();
    }
}
