// An effect with a syntax error: the compiler's text is shown before the device gives up.
float4 vCol;

technique TShader
{
    pass P0
    {
        PixelShader = compile ps_2_0 missing_function(;
    }
}
