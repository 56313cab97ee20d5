// The glow demo's shading: the lit model (pass 0), a 4x4 reduction (pass 1), a separable
// blur in two directions (passes 2 and 3) and the sum of the wide and narrow glow (pass 4).
// Targets: vs_1_1 and ps_2_0.

// ---------------------------------------------------------------------------------------
// Parameters the program sets
// ---------------------------------------------------------------------------------------
float4x4 mWVP;          // object to clip space, for row vectors
float4   vLightDir;     // unit direction towards the light, object space, w = 0
float4   vEyePos;       // camera position, object space
float4   vCol;          // material diffuse colour

float4   weight[8];     // blur tap k: (red, green, blue, 1) weight at distance 2k+1 texels
float    MAP_WIDTH;     // size in texels of the maps the blur reads and writes
float    MAP_HEIGHT;
float2   offsetX;       // 1/16 along x: one texel of a 16-texel unit
float2   offsetY;       // 1/16 along y

texture  SrcMap;
texture  SrcMap2;

sampler SrcSampler = sampler_state
{
    Texture   = <SrcMap>;
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU  = Clamp;
    AddressV  = Clamp;
};

sampler SrcSampler2 = sampler_state
{
    Texture   = (SrcMap2);
    MinFilter = Linear;
    MagFilter = Linear;
    MipFilter = None;
    AddressU  = Clamp;
    AddressV  = Clamp;
};

// ---------------------------------------------------------------------------------------
// Pass 0: per-pixel diffuse and specular lighting
// ---------------------------------------------------------------------------------------
static const float AMBIENT = 0.2;
static const float DIFFUSE_GAIN = 1.15;
static const float SPECULAR_POWER = 32.0;
static const float SPECULAR_GAIN = 2.5;   // highlights, and fully lit bright materials, exceed 1.0 and glow

struct SCENE_VS_OUTPUT
{
    float4 Pos    : POSITION;
    float3 Normal : TEXCOORD0;
    float3 Eye    : TEXCOORD1;
};

SCENE_VS_OUTPUT SceneVS(float4 Pos : POSITION, float3 Normal : NORMAL)
{
    SCENE_VS_OUTPUT Out;
    Out.Pos = mul(Pos, mWVP);
    Out.Normal = Normal;
    Out.Eye = vEyePos.xyz - Pos.xyz;
    return Out;
}

float4 ScenePS(float3 Normal : TEXCOORD0, float3 Eye : TEXCOORD1) : COLOR
{
    float3 N = normalize(Normal);
    float3 L = vLightDir.xyz;
    float3 H = normalize(L + normalize(Eye));
    float diffuse = max(0, dot(N, L));
    float specular = pow(max(0, dot(N, H)), SPECULAR_POWER);
    float3 colour = vCol.rgb * (AMBIENT + DIFFUSE_GAIN * diffuse) + SPECULAR_GAIN * specular;
    return float4(colour, vCol.a);
}

// ---------------------------------------------------------------------------------------
// Pass 1: 4x4 box reduction of the 512 x 512 scene to 128 x 128
// ---------------------------------------------------------------------------------------
// The quad's coordinates sit on the first texel of each 4x4 block. Four bilinear reads,
// each halfway between two texel pairs, average all sixteen texels.
static const float SCENE_TEXEL = 1.0 / 512.0;

float4 DownsamplePS(float2 Tex : TEXCOORD0) : COLOR
{
    float4 sum = 0;
    [unroll] for (int y = 0; y < 2; y++)
        [unroll] for (int x = 0; x < 2; x++)
            sum += tex2D(SrcSampler, Tex + float2(0.5 + 2 * x, 0.5 + 2 * y) * SCENE_TEXEL);
    return sum * 0.25;
}

// ---------------------------------------------------------------------------------------
// Passes 2 and 3: separable blur, 8 taps on each side of the centre
// ---------------------------------------------------------------------------------------
struct BLUR_VS_OUTPUT
{
    float4 Pos    : POSITION;
    float4 Tap[8] : TEXCOORD0;   // tap k: (+side uv, -side uv)
};

// direction: offsetX or offsetY; 16 * direction is the unit axis.
BLUR_VS_OUTPUT BlurVS(float3 Pos : POSITION, float2 Tex : TEXCOORD0, uniform float2 direction)
{
    BLUR_VS_OUTPUT Out;
    Out.Pos = float4(Pos, 1);
    float2 texel = float2(1.0 / MAP_WIDTH, 1.0 / MAP_HEIGHT);
    // Pixel centres lie on whole coordinates, so Tex sits on a texel corner and every tap
    // blends two neighbouring texels: the odd tap distances then cover every texel, not
    // only every other one (which would leave a grid in the glow).
    float2 centre = Tex;
    float2 step = 16 * direction * texel;
    for (int k = 0; k < 8; k++) {
        float2 d = (2 * k + 1) * step;
        Out.Tap[k] = float4(centre + d, centre - d);
    }
    return Out;
}

float4 BlurPS(float4 Tap[8] : TEXCOORD0) : COLOR
{
    float3 sum = 0;
    for (int k = 0; k < 8; k++) {
        float3 pair = tex2D(SrcSampler, Tap[k].xy).rgb + tex2D(SrcSampler, Tap[k].zw).rgb;
        sum += weight[k].rgb * pair;
    }
    return float4(sum, 1);
}

// ---------------------------------------------------------------------------------------
// Pass 4: the sum of both glows, added to the back buffer by the program's blending
// ---------------------------------------------------------------------------------------
float4 CompositePS(float2 Wide : TEXCOORD0, float2 Narrow : TEXCOORD1) : COLOR
{
    float3 glow = tex2D(SrcSampler, Wide).rgb + tex2D(SrcSampler2, Narrow).rgb;
    return float4(glow, 1);
}

technique TShader
{
    pass P0
    {
        VertexShader = compile vs_1_1 SceneVS();
        PixelShader  = compile ps_2_0 ScenePS();
    }
    pass P1
    {
        VertexShader = NULL;
        PixelShader  = compile ps_2_0 DownsamplePS();
    }
    pass P2
    {
        VertexShader = compile vs_1_1 BlurVS(offsetX);
        PixelShader  = compile ps_2_0 BlurPS();
    }
    pass P3
    {
        VertexShader = compile vs_1_1 BlurVS(offsetY);
        PixelShader  = compile ps_2_0 BlurPS();
    }
    pass P4
    {
        VertexShader = NULL;
        PixelShader  = compile ps_2_0 CompositePS();
    }
}
