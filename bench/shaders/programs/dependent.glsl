// dependent.fx for GL: offset map, then image, then palette.
uniform sampler2D Offsets;
uniform sampler2D Image;
uniform sampler2D Palette;
uniform vec4 warp;
in vec2 vTex;
out vec4 oColor;

void main()
{
    vec4 offset = texture(Offsets, vTex * warp.x);
    vec4 image = texture(Image, vTex + (offset.xy - 0.5) * warp.y);
    vec4 shade = texture(Palette, vec2(image.r, image.g * warp.z + offset.z * (1.0 - warp.z)));
    oColor = vec4(shade.rgb * (0.5 + 0.5 * image.b), 1.0);
}
