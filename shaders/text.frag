#version 450
// Coverage from the red channel of the atlas; faint texels are dropped.

layout(location = 0) in vec4 vColor;
layout(location = 1) in vec2 vUv;
layout(location = 0) out vec4 outColor;
layout(set = 0, binding = 0) uniform sampler2D atlas;

void main()
{
    float coverage = texture(atlas, vUv).r;
    if (coverage < 0.02) discard;
    outColor = vec4(vColor.rgb, vColor.a * coverage);
}
