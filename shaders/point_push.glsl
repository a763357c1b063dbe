// The 256-byte push block of the point and octahedron shaders (vertex side).
layout(push_constant) uniform PC {
    mat4 mvp;
    float pointSize;
    float attenuation;
    float uiFlatten;
    float roundPoints;
    vec4 tint;
    vec4 clipN;
    vec4 clipInfo;
#ifndef ZELT_PC_EXT_ATTR
    vec4 grad[6];
    vec4 cubeQ;
    vec4 cubeC;
#endif
} pc;

#ifdef ZELT_PC_EXT_ATTR
layout(location = 4) in vec4 extGrad[6];
layout(location = 10) in vec4 extCubeQ;
layout(location = 11) in vec4 extCubeC;
#define PC_GRAD(i) extGrad[i]
#define PC_CUBEQ extCubeQ
#define PC_CUBEC extCubeC
#else
#define PC_GRAD(i) pc.grad[i]
#define PC_CUBEQ pc.cubeQ
#define PC_CUBEC pc.cubeC
#endif
