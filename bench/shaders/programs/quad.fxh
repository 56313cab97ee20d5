// The full-screen quad every pixel program of the race is drawn with: a clip-space position
// and one texture coordinate, passed through unchanged.
struct QUAD_OUTPUT
{
    float4 Pos : POSITION;
    float2 Tex : TEXCOORD0;
};

QUAD_OUTPUT QuadVS(float4 Pos : POSITION, float2 Tex : TEXCOORD0)
{
    QUAD_OUTPUT Out;
    Out.Pos = Pos;
    Out.Tex = Tex;
    return Out;
}
