// blobs.fx for GL: eight Gaussian blobs and an exp tone curve.
uniform vec4 blobs[8];
uniform vec4 tint;
in vec2 vTex;
out vec4 oColor;

void main()
{
    float field = 0.0;
    vec3 colour = vec3(0.0);
    for (int i = 0; i < 8; i++) {
        vec2 d = vTex - blobs[i].xy;
        float g = blobs[i].w * exp(-blobs[i].z * dot(d, d));
        field += g;
        colour += g * fract(vec3(0.13, 0.37, 0.71) * float(i + 1));
    }
    float tone = 1.0 - exp(-2.0 * field);
    oColor = vec4(tone * (tint.rgb + colour / (field + 0.001)) * 0.5, 1.0);
}
