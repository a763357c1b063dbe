#version 450
// Marker meshes drawn once per list: every instance places, turns, sizes and colours the unit mesh.

layout(location = 0) in vec3 inPos;
layout(location = 1) in vec4 inColor;
layout(location = 12) in vec4 markerPlace;  // position, size
layout(location = 13) in vec4 markerColour;
layout(location = 14) in float markerAlpha;
layout(location = 15) in vec3 markerAxisX;
layout(location = 16) in vec3 markerAxisY;
layout(location = 17) in vec3 markerAxisZ;
layout(location = 0) out vec4 vColor;

#include "point_push.glsl"

void main()
{
    vec3 local = mat3(markerAxisX, markerAxisY, markerAxisZ) * (inPos * markerPlace.w);
    vec4 pos = pc.mvp * vec4(markerPlace.xyz + local, 1.0);
    if (pc.uiFlatten > 0.5) pos.z = pos.w;
    vec4 color = markerAlpha > 0.0 ? vec4(markerColour.rgb, markerAlpha) : inColor;
#ifdef LINEARIZE_SRGB
    color.rgb = mix(color.rgb / 12.92, pow((color.rgb + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), color.rgb));
#endif
    gl_Position = pos;
    vColor = color;
}
