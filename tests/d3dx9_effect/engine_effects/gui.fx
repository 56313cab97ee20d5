// GUI: rectangles given in pixels, mapped to the screen by its size, drawn as a texture tinted
// by the vertex colour and a global fade. One structure carries the vertex shader's output to
// the pixel shader, position included, which the pixel shader never reads.
float2 ScreenSize : register(c0) = { 640.0, 480.0 };
float Fade : register(c1) < string UIName = "Fade"; > = 1.0;

texture GuiTexture;
sampler GuiSampler : register(s0) = sampler_state
{
    Texture = <GuiTexture>;
    MinFilter = Point;
    MagFilter = Point;
    MipFilter = None;
};

struct VertexToPixel
{
    float4 Position : POSITION;
    float4 Color    : COLOR0;
    float2 TexCoord : TEXCOORD0;
};

VertexToPixel GuiVS(float2 position : POSITION, float4 color : COLOR0, float2 texCoord : TEXCOORD0)
{
    VertexToPixel output = (VertexToPixel)0;
    output.Position.xy = position / ScreenSize * float2(2, -2) + float2(-1, 1);
    output.Position.w = 1;
    output.Color = color;
    output.TexCoord = texCoord;
    return output;
}

float4 GuiPS(VertexToPixel input) : COLOR0
{
    float4 c = tex2D(GuiSampler, input.TexCoord) * input.Color;
    c.a *= Fade;
    return c;
}

Technique Gui
{
    Pass Main
    {
        VertexShader = compile vs_2_0 GuiVS();
        PixelShader = compile ps_2_0 GuiPS();
    }
}
