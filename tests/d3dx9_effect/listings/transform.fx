// A vertex transform and a lit pixel: matrix rows as dot products, the eye vector, and
// a normalised half vector with a power.
float4x4 worldViewProjection;
float3 lightDirection;
float4 diffuse;

struct VertexOut {
    float4 position : POSITION;
    float3 normal : TEXCOORD0;
};

VertexOut transformVS(float4 position : POSITION, float3 normal : NORMAL)
{
    VertexOut o;
    o.position = mul(position, worldViewProjection);
    o.normal = normal;
    return o;
}

float4 lightPS(float3 normal : TEXCOORD0) : COLOR
{
    float3 n = normalize(normal);
    float d = saturate(dot(n, lightDirection));
    return diffuse * d + pow(d, 8);
}

technique Lit
{
    pass P0
    {
        VertexShader = compile vs_1_1 transformVS();
        PixelShader = compile ps_2_0 lightPS();
        CullMode = CCW;
        ZFunc = LessEqual;
    }
}
