// tiles.fx for GL: tiles and stripes from fract.
uniform vec4 tiling;
in vec2 vTex;
out vec4 oColor;

void main()
{
    vec2 p = vTex * tiling.x;
    vec2 inTile = fract(p);
    vec2 tile = p - inTile;
    float hash = fract(fract(tile.x * 0.1317 + tile.y * 0.2871) * tiling.w + tile.x * tile.y * 0.0137);
    vec2 edge = min(inTile, 1.0 - inTile);
    float bevel = clamp(min(edge.x, edge.y) / tiling.z, 0.0, 1.0);
    float stripe = fract((inTile.x + inTile.y) * tiling.y + hash);
    float band = clamp(abs(stripe - 0.5) * 4.0 - 0.5, 0.0, 1.0);
    vec3 base = fract(hash * vec3(1.0, 3.7, 7.3) + vec3(0.1, 0.4, 0.7));
    oColor = vec4(base * (0.4 + 0.6 * band) * bevel, 1.0);
}
