#version 450
// Draws every cloud, line, face, mesh and overlay vertex. The push block is 256 bytes; on devices that only
// push 128 bytes the upper half (gradient stops, follow-cull cube) arrives as stride-0 vertex inputs.

layout(location = 0) in vec3 inPos;
layout(location = 1) in vec4 inColor;
layout(location = 0) out vec4 vColor;

#include "point_push.glsl"
#include "ramps.glsl"

void main()
{
    vec4 pos = pc.mvp * vec4(inPos, 1.0);
    float size = pc.pointSize;

    bool slabOn = pc.clipN.w > 0.5;
    bool sizeRange = !slabOn && pc.clipN.y > 0.0;
    if (pc.attenuation != 0.0 && pos.w > 0.0001) {
        float lo = sizeRange ? pc.clipN.x : (pc.attenuation < 0.0 ? max(1.0, pc.pointSize) : 1.0);
        float hi = sizeRange ? pc.clipN.y : 64.0;
        size = clamp(pc.pointSize * abs(pc.attenuation) / pos.w, lo, hi);
    }

    bool culled = false;
    if (slabOn && abs(dot(inPos, pc.clipN.xyz) - pc.clipInfo.x) > pc.clipInfo.y) culled = true;
    vec4 cubeC = PC_CUBEC;
    if (cubeC.w > 0.0) {
        vec4 cubeQ = PC_CUBEQ;
        vec3 q = inPos - cubeC.xyz;
        vec3 a = -cubeQ.xyz;
        vec3 l = q + 2.0 * cross(a, cubeQ.w * q + cross(a, q));
        if (max(abs(l.x), max(abs(l.y), abs(l.z))) < cubeC.w) culled = true;
    }
    if (culled) {
        pos = vec4(2.0, 2.0, 2.0, 1.0);
        size = 0.0;
    }
    if (pc.uiFlatten > 0.5) pos.z = pos.w;

    vec4 color;
    int ramp = 0;
    if (pc.tint.a > 0.0) {
        color = vec4(pc.tint.rgb, pc.tint.a);
    } else if (pc.tint.a < -1.5) {
        ramp = int(-pc.tint.a - 1.5);
        color = vec4(intensityRamp(ramp, inColor.a), 1.0);
    } else if (pc.tint.a <= -0.5) {
        color = vec4(inColor.rgb, 1.0);
    } else {
        color = inColor;
    }

    color.rgb = clamp((color.rgb - 0.5) * (1.0 + pc.clipInfo.w) + 0.5 + pc.clipInfo.z, 0.0, 1.0);

    bool cloudDraw = pc.tint.a < -0.5;
    if (cloudDraw && ramp != 5 && PC_GRAD(5).w == 7777.0) {
        vec4 p = vec4(inPos, 1.0);
        vec3 m = vec3(dot(PC_GRAD(0), p), dot(PC_GRAD(1), p), dot(PC_GRAD(2), p));
        vec3 lo = PC_GRAD(3).xyz;
        vec3 hi = PC_GRAD(4).xyz;
        if (any(lessThan(m, lo)) || any(greaterThan(m, hi)))
            color.rgb = mix(color.rgb, PC_GRAD(5).rgb, clamp(PC_GRAD(3).w, 0.0, 1.0));
    }

    if (!slabOn && pc.clipInfo.y > 0.0) color.a *= pc.clipInfo.y;
    if (cloudDraw && pc.tint.x > 0.0) color.a *= pc.tint.x;

#ifdef LINEARIZE_SRGB
    color.rgb = mix(color.rgb / 12.92, pow((color.rgb + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), color.rgb));
#endif

    gl_Position = pos;
    gl_PointSize = size;
    vColor = color;
}
