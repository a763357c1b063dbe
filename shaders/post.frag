#version 450
// Scene post-processing: gap fill, normal shading, curvature, eye-dome lighting, ambient occlusion and the
// depth-edge outline. Also the line-layer composite (keepAlpha). Always writes its own depth.

layout(location = 0) in vec2 vUv;
layout(location = 0) out vec4 outColor;
layout(set = 0, binding = 0) uniform sampler2D tColor;
layout(set = 0, binding = 2) uniform sampler2D tFillC;
layout(set = 0, binding = 3) uniform sampler2D tFillD;

layout(push_constant) uniform PC {
    vec2 resolution;
    float edlStrength;
    float edlRadius;
    float enableEDL;
    float enableSSAO;
    float ssaoStrength;
    float ssaoRadius;
    float enableSSNE;
    float enableSobel;
    float enableGapFill;
    float gapFillRadius;
    float enableCurv;
    float curvStrength;
    float curvRadius;
    float depthScale;
    vec4 projA;  // P00, P11, P20, P21
    vec4 projB;  // P22, P23, P32, P33
    float gapInterp;
    float gapLocalShade;
    float gapPullPush;
    float keepAlpha;
} pc;

//__DEPTH__

// The effects this pipeline is built for, one bit each (kEdl ...), or -1 for all of them, the push block's flags
// deciding. A CPU renderer runs the code of every branch whatever its condition, so a pipeline built for its
// effects leaves the others out.
layout(constant_id = 0) const int kFeatures = -1;
const int kEdl = 1;
const int kSsao = 2;
const int kNormals = 4;
const int kSobel = 8;
const int kGapFill = 16;
const int kCurvature = 32;
const int kGapInterp = 64;
const int kGapLocalShade = 128;
const int kGapPullPush = 256;

bool feature(int bit, float flag) { return kFeatures < 0 ? flag > 0.5 : (kFeatures & bit) != 0; }

const float kRefDist = 150.0;
const float kRawToRel = 16000.0 / kRefDist;
const float kEdlGain = 3000.0 / kRawToRel;
const float kSsaoLo = 0.00005 * kRawToRel;
const float kSsaoHi = 0.005 * kRawToRel;
const float kSobelThr = 0.0005 * kRawToRel;
const float kCurvGate = 0.02 * kRawToRel;
const float kTan25 = 0.46630766;

bool hasProj() { return any(notEqual(pc.projA, vec4(0.0))) || any(notEqual(pc.projB, vec4(0.0))); }

float viewZ(float d) { return (pc.projB.z - d * pc.projB.w) / (d * pc.projB.y - pc.projB.x); }

vec3 viewPos(vec2 uv, float d)
{
    float z = viewZ(d);
    float w = pc.projB.y * z + pc.projB.w;
    vec2 ndc = 2.0 * uv - 1.0;
    return vec3((ndc.x * w - pc.projA.z * z) / pc.projA.x, (ndc.y * w - pc.projA.w * z) / pc.projA.y, z);
}

float relZ(float d)
{
    float z = viewZ(d);
    if (pc.projB.y != 0.0) return log(max(1e-6, -z));
    return -z * abs(pc.projA.y) * kTan25;
}

bool behindLayer(float nearD, float d, float tol)
{
    if (pc.projA.x != 0.0 && pc.projB.y == 0.0)
        return (d - nearD) > tol * abs(pc.projB.x) / (abs(pc.projA.y) * kTan25);
    return (1.0 - nearD) > (1.0 - d) * (1.0 + tol);
}

float sceneD(vec2 uv)
{
    float d = SD(uv);
    if (d >= 1.0 && feature(kGapPullPush, pc.gapPullPush)) d = texture(tFillD, uv).r;
    return d;
}

float tapD(vec2 uv, float centre)
{
    float d = sceneD(uv);
    return d >= 1.0 ? centre : d;
}

// Validity-aware single-layer bilinear sample of the pushed pyramid: rgb and depth (1 = nothing).
vec4 fillSample(vec2 uv)
{
    vec2 s = max(vec2(1.0), floor(pc.resolution * 0.5));
    vec2 f = uv * s - 0.5;
    vec2 i0 = floor(f);
    vec2 w = f - i0;
    ivec2 maxTexel = ivec2(s) - 1;
    vec3 cs[4];
    float ds[4];
    float ws[4];
    float m = 1.0;
    for (int j = 0; j < 4; ++j) {
        ivec2 o = ivec2(j & 1, j >> 1);
        ivec2 t = clamp(ivec2(i0) + o, ivec2(0), maxTexel);
        cs[j] = texelFetch(tFillC, t, 0).rgb;
        ds[j] = texelFetch(tFillD, t, 0).r;
        ws[j] = (o.x == 1 ? w.x : 1.0 - w.x) * (o.y == 1 ? w.y : 1.0 - w.y);
        m = min(m, ds[j]);
    }
    if (m >= 1.0) return vec4(0.0, 0.0, 0.0, 1.0);
    vec3 c = vec3(0.0);
    float d = 0.0;
    float wsum = 0.0;
    for (int j = 0; j < 4; ++j) {
        if (ds[j] < 1.0 && !behindLayer(m, ds[j], 0.03)) {
            c += cs[j] * ws[j];
            d += ds[j] * ws[j];
            wsum += ws[j];
        }
    }
    if (wsum <= 0.0) return vec4(0.0, 0.0, 0.0, 1.0);
    return vec4(c / wsum, d / wsum);
}

vec3 shadeAt(vec2 uv, float d, vec3 c)
{
    vec2 texel = 1.0 / pc.resolution;
    bool proj = hasProj();

    if (feature(kNormals, pc.enableSSNE)) {
        vec3 n;
        if (proj) {
            vec3 p0 = viewPos(uv, d);
            vec2 uvR = uv + vec2(texel.x, 0.0), uvL = uv - vec2(texel.x, 0.0);
            vec2 uvD = uv + vec2(0.0, texel.y), uvU = uv - vec2(0.0, texel.y);
            float dR = tapD(uvR, d), dL = tapD(uvL, d), dD = tapD(uvD, d), dU = tapD(uvU, d);
            vec3 tx = abs(dR - d) <= abs(dL - d) ? viewPos(uvR, dR) - p0 : p0 - viewPos(uvL, dL);
            vec3 ty = abs(dD - d) <= abs(dU - d) ? viewPos(uvD, dD) - p0 : p0 - viewPos(uvU, dU);
            n = cross(tx, ty);
            float len = length(n);
            n = len > 1e-12 ? n / len : vec3(0.0, 0.0, 1.0);
            if (n.z < 0.0) n = -n;
        } else {
            float dx = (sceneD(uv + vec2(texel.x, 0.0)) - sceneD(uv - vec2(texel.x, 0.0))) * 0.5 * pc.depthScale;
            float dy = (sceneD(uv + vec2(0.0, texel.y)) - sceneD(uv - vec2(0.0, texel.y))) * 0.5 * pc.depthScale;
            n = normalize(vec3(-1000.0 * dx, -1000.0 * dy, 1.0));
        }
        c *= 0.7 * max(0.0, dot(n, normalize(vec3(0.5, 0.5, 1.0)))) + 0.3;
    }

    if (feature(kCurvature, pc.enableCurv)) {
        float r = max(1.0, pc.curvRadius);
        vec2 offs[8] = vec2[](vec2(r, 0.0), vec2(-r, 0.0), vec2(0.0, r), vec2(0.0, -r), vec2(r, r), vec2(-r, r),
                              vec2(r, -r), vec2(-r, -r));
        float taps[8];
        bool anyBackground = false;
        for (int i = 0; i < 8; ++i) {
            taps[i] = sceneD(uv + offs[i] * texel);
            if (taps[i] >= 1.0) anyBackground = true;
        }
        if (!anyBackground) {
            if (proj) {
                float lo = 1e30, hi = -1e30, sum = 0.0;
                for (int i = 0; i < 8; ++i) {
                    float e = relZ(taps[i]);
                    lo = min(lo, e);
                    hi = max(hi, e);
                    sum += e;
                }
                float spread = hi - lo;
                if (spread > 1e-7 && spread < kCurvGate) {
                    float k = clamp((sum / 8.0 - relZ(d)) / spread, -1.0, 1.0);
                    c *= clamp(1.0 + k * pc.curvStrength, 0.0, 4.0);
                }
            } else {
                float lo = 1e30, hi = -1e30, sum = 0.0;
                for (int i = 0; i < 8; ++i) {
                    lo = min(lo, taps[i]);
                    hi = max(hi, taps[i]);
                    sum += taps[i];
                }
                float spread = hi - lo;
                if (spread * pc.depthScale > 1e-9 && spread * pc.depthScale < 0.02) {
                    float k = clamp((sum / 8.0 - d) / spread, -1.0, 1.0);
                    c *= clamp(1.0 + k * pc.curvStrength, 0.0, 4.0);
                }
            }
        }
    }

    if (feature(kEdl, pc.enableEDL)) {
        vec2 offs[4] = vec2[](vec2(pc.edlRadius, 0.0), vec2(-pc.edlRadius, 0.0), vec2(0.0, pc.edlRadius),
                              vec2(0.0, -pc.edlRadius));
        float sum = 0.0;
        if (proj) {
            float ec = relZ(d);
            float grain = abs(ec - relZ(d - 2.4e-7));
            for (int i = 0; i < 4; ++i) {
                float t = sceneD(uv + offs[i] * texel);
                if (t < 1.0) sum += max(0.0, ec - relZ(t) - grain);
            }
            c *= exp(-sum * pc.edlStrength * kEdlGain);
        } else {
            for (int i = 0; i < 4; ++i) sum += max(0.0, (d - sceneD(uv + offs[i] * texel)) * pc.depthScale);
            c *= exp(-sum * pc.edlStrength * 3000.0);
        }
    }

    if (feature(kSsao, pc.enableSSAO)) {
        float count = 0.0;
        float ec = proj ? relZ(d) : 0.0;
        for (int i = 0; i < 8; ++i) {
            float a = float(i) * 0.785398;
            float t = sceneD(uv + vec2(cos(a), sin(a)) * pc.ssaoRadius * texel);
            if (proj) {
                if (t < 1.0) {
                    float diff = ec - relZ(t);
                    if (diff > kSsaoLo && diff < kSsaoHi) count += 1.0;
                }
            } else {
                float diff = (d - t) * pc.depthScale;
                if (diff > 0.00005 && diff < 0.005) count += 1.0;
            }
        }
        c *= 1.0 - (count / 8.0) * pc.ssaoStrength;
    }

    if (feature(kSobel, pc.enableSobel)) {
        float v[9];
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                float t = tapD(uv + vec2(float(i - 1), float(j - 1)) * texel, d);
                v[j * 3 + i] = proj ? relZ(t) : t;
            }
        float scale = proj ? 1.0 : pc.depthScale;
        float thr = proj ? kSobelThr : 0.0005;
        // v[0..2] is the row above (tl, t, tr), v[6..8] the row below (bl, b, br).
        float gx = (v[0] + 2.0 * v[3] + v[6] - v[2] - 2.0 * v[5] - v[8]) * scale;
        float gy = (v[0] + 2.0 * v[1] + v[2] - v[6] - 2.0 * v[7] - v[8]) * scale;
        if (sqrt(gx * gx + gy * gy) > thr) c = vec3(0.0);
    }
    return c;
}

int quadrantBit(vec2 dir) { return 1 << ((dir.x >= 0.0 ? 1 : 0) | (dir.y >= 0.0 ? 2 : 0)); }

void main()
{
    vec2 uv = vUv;
    vec2 texel = 1.0 / pc.resolution;
    float depth = SD(uv);
    vec4 colour = texture(tColor, uv);
    bool gapFill = feature(kGapFill, pc.enableGapFill);
    bool proj = hasProj();
    int rings = min(int(pc.gapFillRadius), 64);

    // What the one shading below works on: this pixel, or the surface a gap fill found for it.
    bool filled = depth < 1.0;
    bool shade = filled;
    vec2 shadeUv = uv;
    float shadeD = depth;
    vec3 shadeC = colour.rgb;

    if (depth >= 1.0) {
        if (gapFill && feature(kGapPullPush, pc.gapPullPush)) {
            vec4 s = fillSample(uv);
            if (s.w < 1.0) {
                filled = true;
                shade = feature(kGapLocalShade, pc.gapLocalShade);
                shadeD = s.w;
                shadeC = s.rgb;
            }
        } else if (gapFill) {
            int quadrants = 0;
            float best = 1e30;
            vec2 pickUv = uv;
            float pickD = 1.0;
            bool picked = false;
            for (int r = 1; r <= rings; ++r) {
                int taps = min(4 + 4 * r, 64);
                for (int k = 0; k < taps; ++k) {
                    float a = float(k) / float(taps) * 6.2831853;
                    vec2 dir = vec2(cos(a), sin(a));
                    vec2 tuv = uv + dir * float(r) * texel;
                    float td = SD(tuv);
                    if (td >= 1.0) continue;
                    quadrants |= quadrantBit(dir);
                    float key = proj ? abs(viewPos(tuv, td).z) : td;
                    if (key < best) {
                        best = key;
                        pickUv = tuv;
                        pickD = td;
                        picked = true;
                    }
                }
            }
            if (picked && bitCount(quadrants) >= 3) {
                vec3 fc = texture(tColor, pickUv).rgb;
                float fd = pickD;
                if (feature(kGapInterp, pc.gapInterp) && proj) {
                    float window = max(0.02 * best, 0.05);
                    vec3 sc = vec3(0.0);
                    float sd = 0.0, sw = 0.0;
                    for (int r = 1; r <= rings; ++r) {
                        int taps = min(4 + 4 * r, 64);
                        for (int k = 0; k < taps; ++k) {
                            float a = float(k) / float(taps) * 6.2831853;
                            vec2 tuv = uv + vec2(cos(a), sin(a)) * float(r) * texel;
                            float td = SD(tuv);
                            if (td >= 1.0) continue;
                            if (abs(abs(viewPos(tuv, td).z) - best) <= window) {
                                float w = 1.0 / float(r);
                                sc += texture(tColor, tuv).rgb * w;
                                sd += td * w;
                                sw += w;
                            }
                        }
                    }
                    if (sw > 0.0) {
                        fc = sc / sw;
                        fd = sd / sw;
                    }
                }
                filled = true;
                shade = true;
                shadeUv = feature(kGapLocalShade, pc.gapLocalShade) ? uv : pickUv;
                shadeD = fd;
                shadeC = fc;
            }
        }
    } else if (gapFill && proj) {
        // Hidden-surface fill: a sparse nearer surface lets the scene behind show through; fill from the
        // nearer layer when it encloses this pixel.
        float zc = abs(viewPos(uv, depth).z);
        float margin = max(0.02 * zc, 0.05);
        int quadrants = 0;
        float anchorZ = 1e30;
        vec2 anchorUv = uv;
        float anchorD = depth;
        bool anchored = false;
        vec3 sc = vec3(0.0);
        float sd = 0.0, sw = 0.0;
        bool interp = feature(kGapInterp, pc.gapInterp);
        for (int r = 1; r <= rings; ++r) {
            if (!interp && quadrants == 15) break;
            int taps = min(4 + 4 * r, 64);
            for (int k = 0; k < taps; ++k) {
                float a = float(k) / float(taps) * 6.2831853;
                vec2 dir = vec2(cos(a), sin(a));
                vec2 tuv = uv + dir * float(r) * texel;
                float td = SD(tuv);
                if (td >= depth) continue;
                float tz = abs(viewPos(tuv, td).z);
                if (tz >= zc - margin) continue;
                quadrants |= quadrantBit(dir);
                if (tz < anchorZ) {
                    if (anchorZ - tz > margin) {
                        sc = vec3(0.0);
                        sd = 0.0;
                        sw = 0.0;
                    }
                    anchorZ = tz;
                    anchorUv = tuv;
                    anchorD = td;
                    anchored = true;
                }
                if (interp && abs(tz - anchorZ) <= margin) {
                    float w = 1.0 / float(r);
                    sc += texture(tColor, tuv).rgb * w;
                    sd += td * w;
                    sw += w;
                }
            }
        }
        if (anchored && bitCount(quadrants) >= 3) {
            vec3 fc = texture(tColor, anchorUv).rgb;
            float fd = anchorD;
            if (interp && sw > 0.0) {
                fc = sc / sw;
                fd = sd / sw;
            }
            shadeUv = feature(kGapLocalShade, pc.gapLocalShade) ? uv : anchorUv;
            shadeD = fd;
            shadeC = fc;
        }
    }

    if (!filled) {
        outColor = vec4(colour.rgb, pc.keepAlpha > 0.5 ? colour.a : 1.0);
        gl_FragDepth = 1.0;
        return;
    }
    // One call site: a CPU renderer runs every branch, so each copy of the shading would cost every frame.
    outColor = vec4(shade ? shadeAt(shadeUv, shadeD, shadeC) : shadeC, 1.0);
    gl_FragDepth = shadeD;
}
