#version 450
// A vertical gradient of up to five stops behind the scene.

layout(location = 0) in vec2 vNdc;
layout(location = 0) out vec4 outColor;

layout(push_constant) uniform PC {
    vec4 right;     // w: tan(vertical field of view / 2)
    vec4 up;        // w: aspect (width / height)
    vec4 fwd;       // w: number of stops
    vec4 stops[5];  // rgb and position (0 bottom .. 1 top), ascending
} pc;

void main()
{
    float th = pc.right.w;
    vec3 dir = normalize(pc.fwd.xyz + pc.right.xyz * (vNdc.x * th * pc.up.w) + pc.up.xyz * (-vNdc.y * th));
    float t = clamp(dir.y * 0.5 + 0.5, 0.0, 1.0);
    int n = clamp(int(pc.fwd.w + 0.5), 1, 5);
    vec3 c;
    if (t > pc.stops[n - 1].w) {
        c = pc.stops[n - 1].rgb;
    } else if (t <= pc.stops[0].w) {
        c = pc.stops[0].rgb;
    } else {
        c = pc.stops[n - 1].rgb;
        for (int i = 1; i < n; ++i) {
            if (t <= pc.stops[i].w) {
                float span = pc.stops[i].w - pc.stops[i - 1].w;
                float f = span > 0.0 ? clamp((t - pc.stops[i - 1].w) / span, 0.0, 1.0) : 1.0;
                c = mix(pc.stops[i - 1].rgb, pc.stops[i].rgb, f);
                break;
            }
        }
    }
    outColor = vec4(c, 1.0);
}
