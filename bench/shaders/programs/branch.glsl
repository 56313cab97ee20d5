// branch.fx for GL: the mask picks one of two shadings.
uniform sampler2D Mask;
uniform vec4 bright;
uniform vec4 dark;
in vec2 vTex;
out vec4 oColor;

void main()
{
    vec4 m = texture(Mask, vTex);
    vec3 colour;
    if (m.r > 0.5) {
        vec2 p = vTex * 9.0 + m.gb;
        float s = sin(p.x) * sin(p.y);
        vec3 n = normalize(vec3(cos(p.x), cos(p.y), 2.0));
        colour = bright.rgb * (0.5 + 0.5 * s) + pow(clamp(n.z, 0.0, 1.0), 8.0) * 0.25;
    } else {
        vec2 q = (vTex - 0.5) * 4.0;
        float r = sqrt(dot(q, q));
        colour = dark.rgb * exp(-r) + m.g * 0.2;
    }
    oColor = vec4(colour, 1.0);
}
