// Arithmetic-heavy: a gently curved surface over the screen lit per pixel by two point
// lights, with normalized vectors, a Blinn-Phong highlight through pow and falloff.
#include "quad.fxh"

float4 lightPos[2];     // xyz: position, w unused
float4 lightColor[2];   // rgb: colour, w: specular exponent
float4 eyePos;
float4 albedo;

float4 LightingPS(float2 Tex : TEXCOORD0) : COLOR
{
    float2 p = Tex * 2 - 1;
    float3 P = float3(p, 0.25 * (p.x * p.x - p.y * p.y));
    float3 N = normalize(float3(-0.5 * p.x, 0.5 * p.y, 1));
    float3 V = normalize(eyePos.xyz - P);
    float3 colour = albedo.rgb * 0.08;
    for (int i = 0; i < 2; i++) {
        float3 toLight = lightPos[i].xyz - P;
        float distance2 = dot(toLight, toLight);
        float3 L = normalize(toLight);
        float3 H = normalize(L + V);
        float diffuse = saturate(dot(N, L));
        float specular = pow(saturate(dot(N, H)), lightColor[i].w);
        colour += lightColor[i].rgb * (albedo.rgb * diffuse + specular) / (1 + 0.35 * distance2);
    }
    return float4(colour, albedo.a);
}

technique T
{
    pass P0
    {
        VertexShader = compile vs_3_0 QuadVS();
        PixelShader  = compile ps_3_0 LightingPS();
    }
}
