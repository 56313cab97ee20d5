// The demo's scene pass (media/hlsl.fx, pass 0) for GL.
#ifdef VERTEX_SHADER
layout(location = 0) in vec4 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 mWVP;
uniform vec4 vEyePos;
out vec3 vNormal;
out vec3 vEye;

void main()
{
    gl_Position = mWVP * aPos;
    vNormal = aNormal;
    vEye = vEyePos.xyz - aPos.xyz;
}
#else
uniform vec4 vLightDir;
uniform vec4 vCol;
in vec3 vNormal;
in vec3 vEye;
out vec4 oColor;

const float AMBIENT = 0.2;
const float DIFFUSE_GAIN = 1.15;
const float SPECULAR_POWER = 32.0;
const float SPECULAR_GAIN = 2.5;

void main()
{
    vec3 N = normalize(vNormal);
    vec3 L = vLightDir.xyz;
    vec3 H = normalize(L + normalize(vEye));
    float diffuse = max(0.0, dot(N, L));
    float specular = pow(max(0.0, dot(N, H)), SPECULAR_POWER);
    vec3 colour = vCol.rgb * (AMBIENT + DIFFUSE_GAIN * diffuse) + SPECULAR_GAIN * specular;
    oColor = vec4(colour, vCol.a);
}
#endif
