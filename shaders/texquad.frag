#version 450
// params.x is the quad's opacity; transparent texels are cut out.

layout(location = 0) in vec2 vUv;
layout(location = 0) out vec4 outColor;
layout(set = 0, binding = 0) uniform sampler2D img;

layout(push_constant) uniform PC {
    mat4 mvp;
    vec4 params;
} pc;

void main()
{
    vec4 t = texture(img, vUv);
    if (t.a < 0.5) discard;
    outColor = vec4(t.rgb, pc.params.x);
}
