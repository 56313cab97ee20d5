// Real loops on shader model 3: one counted by an int parameter, one of 600 iterations as
// two nested counted loops that a break leaves together.
int taps;
float4 step;
float4 loopsPS(float2 uv : TEXCOORD0) : COLOR
{
    float4 sum = 0;
    for (int i = 0; i < taps; i++) sum += step * i;
    float n = 0;
    [loop] for (int k = 0; k < 600; k++) {
        if (n > uv.x * 1000) break;
        n += 1;
    }
    return sum + n;
}
technique Loops { pass { PixelShader = compile ps_3_0 loopsPS(); } }
