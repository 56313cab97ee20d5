// Real branches on shader model 3: a comparison tested by the branch itself, an else arm,
// a nested branch, and variables that either arm changes meeting after it.
float4 tint;
float4 branchesPS(float2 uv : TEXCOORD0) : COLOR
{
    float4 c = tint;
    float weight = 1;
    [branch] if (uv.x > 0.5) {
        c.rgb = c.bgr * 2;
        [branch] if (uv.y < 0.25) weight = 0.5;
    } else {
        c *= 0.25;
    }
    return c * weight;
}
technique Branches { pass { PixelShader = compile ps_3_0 branchesPS(); } }
