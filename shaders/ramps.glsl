// Colour ramps for intensity display; PC_GRAD must be defined before this is included.
vec3 jetRamp(float t)
{
    t = clamp(t, 0.0, 1.0);
    return clamp(vec3(1.5 - abs(4.0 * t - 3.0), 1.5 - abs(4.0 * t - 2.0), 1.5 - abs(4.0 * t - 1.0)), 0.0, 1.0);
}

vec3 polyRamp(float t, vec3 c0, vec3 c1, vec3 c2, vec3 c3, vec3 c4, vec3 c5, vec3 c6)
{
    t = clamp(t, 0.0, 1.0);
    return clamp(c0 + t * (c1 + t * (c2 + t * (c3 + t * (c4 + t * (c5 + t * c6))))), 0.0, 1.0);
}

vec3 turboRamp(float t)
{
    return polyRamp(t, vec3(0.11408901, 0.06288341, 0.22483372), vec3(6.71641950, 3.18228675, 7.57158159),
                    vec3(-66.09402360, -4.92798270, -10.09439368), vec3(228.76607915, 25.04986700, -91.54105330),
                    vec3(-334.83515658, -69.31749713, 288.58588506), vec3(218.76372184, 67.52150568, -305.20457722),
                    vec3(-52.88903478, -21.54527365, 110.51746477));
}

vec3 viridisRamp(float t)
{
    return polyRamp(t, vec3(0.27772733, 0.00540734, 0.33409981), vec3(0.10509304, 1.40461353, 1.38459016),
                    vec3(-0.33086183, 0.21484756, 0.09509516), vec3(-4.63423050, -5.79910097, -19.33244096),
                    vec3(6.22826994, 14.17993337, 56.69055260), vec3(4.77638500, -13.74514538, -65.35303263),
                    vec3(-5.43545586, 4.64585261, 26.31243525));
}

vec3 customGradient(float t)
{
    t = clamp(t, 0.0, 1.0);
    vec3 c = PC_GRAD(0).rgb;
    for (int i = 0; i < 5; ++i) {
        vec4 a = PC_GRAD(i);
        vec4 b = PC_GRAD(i + 1);
        if (b.w > a.w && t > a.w)
            c = mix(a.rgb, b.rgb, clamp((t - a.w) / (b.w - a.w), 0.0, 1.0));
    }
    return c;
}

vec3 intensityRamp(int m, float t)
{
    t = clamp(t, 0.0, 1.0);
    if (m == 1) return turboRamp(t);
    if (m == 2) return viridisRamp(t);
    if (m == 3) return vec3(t);
    if (m == 4) return clamp(vec3(3.0 * t, 3.0 * t - 1.0, 3.0 * t - 2.0), 0.0, 1.0);
    if (m == 5) return customGradient(t);
    return jetRamp(t);
}
