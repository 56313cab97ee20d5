// skinning.fx for GL. The bones arrive as the device's row-vector matrices read column by
// column, so bones[i] * v here is v * M there.
#ifdef VERTEX_SHADER
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aIndices;
layout(location = 3) in vec4 aWeights;
uniform mat4 bones[32];
uniform vec4 lightDir;
out vec4 vColour;

void main()
{
    vec3 position = vec3(0.0);
    vec3 normal = vec3(0.0);
    for (int i = 0; i < 4; i++) {
        mat4 bone = bones[int(aIndices[i])];
        position += aWeights[i] * (bone * vec4(aPos, 1.0)).xyz;
        normal += aWeights[i] * (mat3(bone) * aNormal);
    }
    gl_Position = vec4(position, 1.0);
    vec3 n = normalize(normal);
    float light = clamp(dot(n, lightDir.xyz), 0.0, 1.0);
    vColour = vec4(0.5 + 0.5 * n.xy, light, 1.0);
}
#else
in vec4 vColour;
out vec4 oColor;

void main()
{
    oColor = vColour;
}
#endif
