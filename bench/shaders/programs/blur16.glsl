// blur16.fx for GL: sixteen weighted bilinear taps.
uniform sampler2D Image;
uniform vec4 taps[16];
in vec2 vTex;
out vec4 oColor;

void main()
{
    vec4 sum = vec4(0.0);
    for (int k = 0; k < 16; k++)
        sum += taps[k].z * texture(Image, vTex + taps[k].xy);
    oColor = sum;
}
