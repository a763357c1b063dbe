#version 450
// Push: fill a level's holes from the next coarser pushed level. A negative resolution.x marks the final
// push, which writes the level the post pass reads; intermediate pushes encode invented depths as -1 - d.

layout(location = 0) out vec4 outColor;
layout(location = 1) out float outDepth;
layout(set = 0, binding = 0) uniform sampler2D tOwnC;
layout(set = 0, binding = 1) uniform sampler2D tOwnD;
layout(set = 0, binding = 2) uniform sampler2D tCoarseC;
layout(set = 0, binding = 3) uniform sampler2D tCoarseD;

layout(push_constant) uniform PC {
    vec2 resolution;
    vec2 coarseSize;
    vec2 layer;
} pc;

#include "layer_test.glsl"

float decodeDepth(float x) { return x >= 0.0 ? x : -1.0 - x; }

void main()
{
    bool finalPush = pc.resolution.x < 0.0;
    vec2 res = abs(pc.resolution);
    vec2 uv = gl_FragCoord.xy / res;
    float od = texture(tOwnD, uv).r;
    bool ownValid = od < 1.0;
    vec4 own = texture(tOwnC, uv);

    if (ownValid && !finalPush) {
        outColor = vec4(own.rgb, 1.0);
        outDepth = od;
        return;
    }

    if (finalPush && !ownValid) {
        // Enclosure gate: never paint past the cloud's outline.
        int quadrants = 0;
        vec2 centre = uv * pc.coarseSize;
        for (int k = 0; k < 8; ++k) {
            float a = (float(k) + 0.5) * 0.78539816;
            vec2 dir = vec2(cos(a), sin(a));
            int bit = 1 << ((dir.x >= 0.0 ? 1 : 0) | (dir.y >= 0.0 ? 2 : 0));
            if ((quadrants & bit) != 0) continue;
            for (int r = 1; r <= 8; ++r) {
                vec4 g = textureGather(tCoarseD, (centre + dir * float(r)) / pc.coarseSize, 0);
                bool found = false;
                for (int j = 0; j < 4; ++j)
                    if (g[j] >= 0.0 && g[j] < 1.0) found = true;
                if (found) {
                    quadrants |= bit;
                    break;
                }
            }
        }
        if (bitCount(quadrants) < 3) {
            outColor = vec4(0.0);
            outDepth = 1.0;
            return;
        }
    }

    // Bilinear, depth-consistent sample of the coarse level.
    vec2 f = uv * pc.coarseSize - 0.5;
    vec2 i0 = floor(f);
    vec2 w = f - i0;
    ivec2 maxTexel = ivec2(pc.coarseSize) - 1;
    vec3 cs[4];
    float ds[4];
    float ws[4];
    float m = 1.0;
    for (int j = 0; j < 4; ++j) {
        ivec2 o = ivec2(j & 1, j >> 1);
        ivec2 t = clamp(ivec2(i0) + o, ivec2(0), maxTexel);
        cs[j] = texelFetch(tCoarseC, t, 0).rgb;
        ds[j] = decodeDepth(texelFetch(tCoarseD, t, 0).r);
        ws[j] = (o.x == 1 ? w.x : 1.0 - w.x) * (o.y == 1 ? w.y : 1.0 - w.y);
        m = min(m, ds[j]);
    }
    vec3 c = vec3(0.0);
    float d = 0.0;
    float wsum = 0.0;
    for (int j = 0; j < 4; ++j) {
        if (ds[j] < 1.0 && !behindNearest(m, ds[j], 0.03, pc.layer.x)) {
            c += cs[j] * ws[j];
            d += ds[j] * ws[j];
            wsum += ws[j];
        }
    }
    bool hasWeight = wsum > 0.0;
    if (hasWeight) {
        c /= wsum;
        d /= wsum;
    }

    if (ownValid) {
        // Layer override: a pulled texel that lies well behind the coarse surface is the hidden scene seen
        // through a nearer sparse surface.
        if (hasWeight && behindNearest(d, od, 0.05, pc.layer.x)) {
            outColor = vec4(c, 1.0);
            outDepth = d;
        } else {
            outColor = vec4(own.rgb, 1.0);
            outDepth = od;
        }
        return;
    }
    if (hasWeight) {
        outColor = vec4(c, 1.0);
        outDepth = finalPush ? d : -1.0 - d;
    } else {
        outColor = vec4(0.0);
        outDepth = 1.0;
    }
}
