// Every sampling form each target has: projected, biased, explicit level and gradients,
// cube and volume samplers, a vertex texture read on vs_3_0, and derivatives.
texture t2;
texture tc;
sampler2D s2 = sampler_state { Texture = <t2>; MipFilter = Linear; MaxMipLevel = 2; MipMapLodBias = 0.5; };
samplerCUBE sc = sampler_state { Texture = <tc>; AddressU = Wrap; AddressV = Mirror; AddressW = MirrorOnce; };
sampler3D sv;

float4 sample20(float4 uv : TEXCOORD0, float3 dir : TEXCOORD1) : COLOR
{
    return tex2Dproj(s2, uv) + tex2Dbias(s2, uv) + texCUBE(sc, dir) + tex3D(sv, dir);
}

float4 sample30(float4 uv : TEXCOORD0, float2 dx : TEXCOORD1, float2 dy : TEXCOORD2, float face : VFACE) : COLOR
{
    float4 c = tex2Dlod(s2, uv) + tex2Dgrad(s2, uv.xy, dx, dy);
    return c * (face > 0 ? 1 : 0.5) + ddx(uv.x) + ddy(uv.y);
}

float4 displaceVS(float4 p : POSITION, float2 uv : TEXCOORD0) : POSITION
{
    return p + tex2Dlod(s2, float4(uv, 0, 0)).x;
}

technique Sampling
{
    pass Sm2 { PixelShader = compile ps_2_0 sample20(); }
    pass Sm3 { VertexShader = compile vs_3_0 displaceVS(); PixelShader = compile ps_3_0 sample30(); }
}
