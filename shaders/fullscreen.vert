#version 450
// The full-screen triangle from the vertex index alone: (0,0), (2,0), (0,2) in texture space.

layout(location = 0) out vec2 vUv;

void main()
{
    vec2 p = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
    vUv = p;
}
