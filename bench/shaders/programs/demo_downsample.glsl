// The demo's 4 x 4 reduction (media/hlsl.fx, pass 1) for GL.
uniform sampler2D SrcMap;
in vec2 vTex;
out vec4 oColor;

const float SCENE_TEXEL = 1.0 / 512.0;

void main()
{
    vec4 sum = vec4(0.0);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 2; x++)
            sum += texture(SrcMap, vTex + vec2(0.5 + 2.0 * float(x), 0.5 + 2.0 * float(y)) * SCENE_TEXEL);
    oColor = sum * 0.25;
}
