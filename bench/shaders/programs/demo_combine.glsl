// The demo's glow sum (media/hlsl.fx, pass 4) for GL, added onto the target by blending.
#ifdef VERTEX_SHADER
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec2 aWide;
layout(location = 2) in vec2 aNarrow;
out vec2 vWide;
out vec2 vNarrow;

void main()
{
    gl_Position = aPos;
    vWide = aWide;
    vNarrow = aNarrow;
}
#else
uniform sampler2D SrcMap;
uniform sampler2D SrcMap2;
in vec2 vWide;
in vec2 vNarrow;
out vec4 oColor;

void main()
{
    vec3 glow = texture(SrcMap, vWide).rgb + texture(SrcMap2, vNarrow).rgb;
    oColor = vec4(glow, 1.0);
}
#endif
