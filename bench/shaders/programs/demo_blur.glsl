// The demo's separable blur (media/hlsl.fx, passes 2 and 3) for GL; `direction` is defined
// as offsetX or offsetY before this text.
#ifdef VERTEX_SHADER
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aTex;
uniform float MAP_WIDTH;
uniform float MAP_HEIGHT;
uniform vec2 direction;
out vec4 vTap[8];

void main()
{
    gl_Position = vec4(aPos, 1.0);
    vec2 texel = vec2(1.0 / MAP_WIDTH, 1.0 / MAP_HEIGHT);
    vec2 centre = aTex;
    vec2 stepBy = 16.0 * direction * texel;
    for (int k = 0; k < 8; k++) {
        vec2 d = float(2 * k + 1) * stepBy;
        vTap[k] = vec4(centre + d, centre - d);
    }
}
#else
uniform sampler2D SrcMap;
uniform vec4 weight[8];
in vec4 vTap[8];
out vec4 oColor;

void main()
{
    vec3 sum = vec3(0.0);
    for (int k = 0; k < 8; k++) {
        vec3 pair = texture(SrcMap, vTap[k].xy).rgb + texture(SrcMap, vTap[k].zw).rgb;
        sum += weight[k].rgb * pair;
    }
    oColor = vec4(sum, 1.0);
}
#endif
