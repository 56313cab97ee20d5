// waves.fx for GL: four sine waves, coloured through three more.
uniform vec4 waves[4];
in vec2 vTex;
out vec4 oColor;

void main()
{
    vec2 p = vTex * 6.0;
    float h = 0.0;
    for (int i = 0; i < 4; i++)
        h += waves[i].w * sin(dot(p, waves[i].xy) + waves[i].z);
    vec3 colour = 0.5 + 0.5 * sin(h * vec3(2.0, 2.7, 3.4) + vec3(0.0, 1.1, 2.3));
    oColor = vec4(colour, 1.0);
}
