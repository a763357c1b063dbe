#version 450
// VR text: glyph quads from the text atlas.

layout(location = 0) in vec3 inPos;
layout(location = 1) in vec2 inUv;
layout(location = 2) in vec4 inColor;
layout(location = 0) out vec4 vColor;
layout(location = 1) out vec2 vUv;

#include "point_push.glsl"

void main()
{
    vec4 pos = pc.mvp * vec4(inPos, 1.0);
    if (pc.uiFlatten > 0.5) pos.z = pos.w;
    vec4 color = pc.tint.a > 0.0 ? pc.tint : inColor;
    if (pc.clipInfo.y > 0.0) color.a *= pc.clipInfo.y;
    gl_Position = pos;
    vColor = color;
    vUv = inUv;
}
