// lighting.fx for GL: two point lights over a curved surface.
uniform vec4 lightPos[2];
uniform vec4 lightColor[2];
uniform vec4 eyePos;
uniform vec4 albedo;
in vec2 vTex;
out vec4 oColor;

void main()
{
    vec2 p = vTex * 2.0 - 1.0;
    vec3 P = vec3(p, 0.25 * (p.x * p.x - p.y * p.y));
    vec3 N = normalize(vec3(-0.5 * p.x, 0.5 * p.y, 1.0));
    vec3 V = normalize(eyePos.xyz - P);
    vec3 colour = albedo.rgb * 0.08;
    for (int i = 0; i < 2; i++) {
        vec3 toLight = lightPos[i].xyz - P;
        float distance2 = dot(toLight, toLight);
        vec3 L = normalize(toLight);
        vec3 H = normalize(L + V);
        float diffuse = clamp(dot(N, L), 0.0, 1.0);
        float specular = pow(clamp(dot(N, H), 0.0, 1.0), lightColor[i].w);
        colour += lightColor[i].rgb * (albedo.rgb * diffuse + specular) / (1.0 + 0.35 * distance2);
    }
    oColor = vec4(colour, albedo.a);
}
