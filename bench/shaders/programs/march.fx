// Branchy: a ray stepped over a rolling height field until it dips below the ground, so the
// loop leaves at a different step in every region of the screen.
#include "quad.fxh"

float4 ray;      // x: start height, y: drop per step, z: step along the ground, w: steps
float4 ground;   // xy: frequencies, z: height scale, w: base height

float4 MarchPS(float2 Tex : TEXCOORD0) : COLOR
{
    float3 p = float3(Tex.x * 4, ray.x, Tex.y * 4);
    float3 stepBy = float3(ray.z, -ray.y, ray.z * 0.5);
    float height = 0;
    float taken = 0;
    for (int i = 0; i < 48; i++) {
        height = ground.w + ground.z * sin(p.x * ground.x) * cos(p.z * ground.y);
        if (p.y < height)
            break;
        p += stepBy;
        taken += 1;
    }
    return float4(taken / ray.w, height, p.y, 1);
}

technique T
{
    pass P0
    {
        VertexShader = compile vs_3_0 QuadVS();
        PixelShader  = compile ps_3_0 MarchPS();
    }
}
