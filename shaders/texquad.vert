#version 450
// A textured quad in the scene (images, reference pictures).

layout(location = 0) in vec3 inPos;
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec2 vUv;

layout(push_constant) uniform PC {
    mat4 mvp;
    vec4 params;
} pc;

void main()
{
    gl_Position = pc.mvp * vec4(inPos, 1.0);
    vUv = inUv;
}
