#version 450
// Round points, soft splats and the opacity shaping that the point blend modes expect.

layout(location = 0) in vec4 vColor;
layout(location = 0) out vec4 outColor;

layout(push_constant) uniform PC {
    mat4 mvp;
    float pointSize;
    float attenuation;
    float uiFlatten;
    float roundPoints;
    vec4 tint;
    vec4 clipN;
    vec4 clipInfo;
} pc;

void main()
{
    if (pc.roundPoints > 0.5) {
        vec2 d = gl_PointCoord - vec2(0.5);
        float r2 = dot(d, d);
        if (r2 > 0.25) discard;
        if (pc.roundPoints > 1.5) {
            outColor = vec4(vColor.rgb, smoothstep(0.25, 0.12, r2));
            return;
        }
    }
    vec4 c = vColor;
    if (pc.tint.a < -0.5 && pc.tint.x > 0.0) {
        if (pc.tint.y >= 0.0)
            c = vec4(c.rgb * c.a, c.a * (1.0 - clamp(pc.tint.y, 0.0, 1.0)));
        else
            c = vec4(mix(vec3(1.0), c.rgb, c.a), c.a);
    }
    outColor = c;
}
