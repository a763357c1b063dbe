#version 450
// Points as small 3D octahedra (VR splats): one instance per point, the unit octahedron per vertex.

layout(location = 0) in vec3 octaLocal;
layout(location = 1) in vec3 inPos;
layout(location = 2) in vec4 inColor;
layout(location = 0) out vec4 vColor;

#include "point_push.glsl"
#include "ramps.glsl"

void main()
{
    vec4 pos = pc.mvp * vec4(inPos + octaLocal * pc.pointSize, 1.0);
    bool culled = pc.clipN.w > 0.5 && abs(dot(inPos, pc.clipN.xyz) - pc.clipInfo.x) > pc.clipInfo.y;
    vec4 cubeC = PC_CUBEC;
    if (cubeC.w > 0.0) {
        vec4 cubeQ = PC_CUBEQ;
        vec3 q = inPos - cubeC.xyz;
        vec3 a = -cubeQ.xyz;
        vec3 l = q + 2.0 * cross(a, cubeQ.w * q + cross(a, q));
        if (max(abs(l.x), max(abs(l.y), abs(l.z))) < cubeC.w) culled = true;
    }
    if (culled) pos = vec4(2.0, 2.0, 2.0, 1.0);

    vec4 color;
    if (pc.tint.a > 0.0)
        color = vec4(pc.tint.rgb, pc.tint.a);
    else if (pc.tint.a < -1.5)
        color = vec4(intensityRamp(int(-pc.tint.a - 1.5), inColor.a), 1.0);
    else if (pc.tint.a <= -0.5)
        color = vec4(inColor.rgb, 1.0);
    else
        color = inColor;
    color.rgb = clamp((color.rgb - 0.5) * (1.0 + pc.clipInfo.w) + 0.5 + pc.clipInfo.z, 0.0, 1.0);
#ifdef LINEARIZE_SRGB
    color.rgb = mix(color.rgb / 12.92, pow((color.rgb + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), color.rgb));
#endif
    gl_Position = pos;
    vColor = color;
}
