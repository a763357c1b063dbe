#version 450
// Pull: one texel from a 2 x 2 block of the finer level, averaging only the nearest layer.

layout(location = 0) out vec4 outColor;
layout(location = 1) out float outDepth;
layout(set = 0, binding = 0) uniform sampler2D tColor;

layout(push_constant) uniform PC {
    vec2 resolution;  // size of the source level
    vec2 coarseSize;
    vec2 layer;
} pc;

//__DEPTH__

#include "layer_test.glsl"

void main()
{
    vec2 base = floor(gl_FragCoord.xy) * 2.0;
    vec2 uvs[4];
    float ds[4];
    float m = 1.0;
    for (int i = 0; i < 4; ++i) {
        vec2 px = base + vec2(float(i & 1), float(i >> 1));
        uvs[i] = (px + 0.5) / pc.resolution;
        ds[i] = SD(uvs[i]);
        m = min(m, ds[i]);
    }
    if (m >= 1.0) {
        outColor = vec4(0.0);
        outDepth = 1.0;
        return;
    }
    vec3 c = vec3(0.0);
    float d = 0.0;
    float n = 0.0;
    for (int i = 0; i < 4; ++i) {
        if (ds[i] < 1.0 && !behindNearest(m, ds[i], 0.03, pc.layer.x)) {
            c += texture(tColor, uvs[i]).rgb;
            d += ds[i];
            n += 1.0;
        }
    }
    outColor = vec4(c / n, 1.0);
    outDepth = d / n;
}
