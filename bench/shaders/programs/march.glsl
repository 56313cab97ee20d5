// march.fx for GL: a ray stepped over a height field until it dips below.
uniform vec4 ray;
uniform vec4 ground;
in vec2 vTex;
out vec4 oColor;

void main()
{
    vec3 p = vec3(vTex.x * 4.0, ray.x, vTex.y * 4.0);
    vec3 stepBy = vec3(ray.z, -ray.y, ray.z * 0.5);
    float height = 0.0;
    float taken = 0.0;
    for (int i = 0; i < 48; i++) {
        height = ground.w + ground.z * sin(p.x * ground.x) * cos(p.z * ground.y);
        if (p.y < height)
            break;
        p += stepBy;
        taken += 1.0;
    }
    oColor = vec4(taken / ray.w, height, p.y, 1.0);
}
