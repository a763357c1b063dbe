#include "render/shader_variants.h"

#include "render/shader_sources.h"

namespace zelt {

const char* const kDepthSamplerSingle =
    "layout(set = 0, binding = 1) uniform sampler2D tDepth;\n#define SD(uv) (texture(tDepth, (uv)).r)";
const char* const kDepthSamplerMulti =
    "layout(set = 0, binding = 1) uniform sampler2DMS tDepth;\n"
    "#define SD(uv) (texelFetch(tDepth, ivec2((uv) * pc.resolution), 0).r)";

std::string insertShaderDefines(std::string_view source, std::string_view text)
{
    std::size_t from = 0;
    if (source.size() >= 8) {
        std::size_t v = source.find("#version");
        if (v != std::string_view::npos) from = v;
    }
    std::size_t nl = source.find('\n', from);
    if (nl == std::string_view::npos) return std::string(source);
    std::string out(source.substr(0, nl + 1));
    out += "#define ";
    out.append(text);
    out += '\n';
    out.append(source.substr(nl + 1));
    return out;
}

std::string insertDepthSampler(std::string_view source, std::string_view declaration)
{
    constexpr std::string_view marker = "//__DEPTH__";
    std::size_t at = source.size() > 10 ? source.find(marker) : std::string_view::npos;
    if (at == std::string_view::npos) return std::string(source);
    std::string out(source.substr(0, at));
    out.append(declaration);
    out.append(source.substr(at + marker.size()));
    return out;
}

std::string pointVertexSource(std::string_view source, bool srgbOutput)
{
    return srgbOutput ? insertShaderDefines(source, "LINEARIZE_SRGB 1") : std::string(source);
}

std::vector<ShaderVariant> builtinShaderVariants()
{
    const std::string_view point = builtinShaderSource("point.vert");
    const std::string_view octa = builtinShaderSource("octa.vert");
    const std::string_view marker = builtinShaderSource("marker.vert");
    const std::string_view post = builtinShaderSource("post.frag");
    const std::string_view pull = builtinShaderSource("pyr_pull.frag");
    const std::string_view text = builtinShaderSource("text.vert");
    return {
        // The user interface draws the very first frame.
        {std::string(builtinShaderSource("ui.vert")), kVertexStage, "ui.vert"},
        {std::string(builtinShaderSource("ui.frag")), kFragmentStage, "ui.frag"},
        {pointVertexSource(point, false), kVertexStage, "point.vert"},
        {pointVertexSource(point, true), kVertexStage, "point.vert"},
        // The ring-buffer point variants and the textured quads are first drawn right after a cloud lands.
        {insertShaderDefines(pointVertexSource(point, false), "ZELT_PC_EXT_ATTR 1"), kVertexStage, "point.vert"},
        {insertShaderDefines(pointVertexSource(point, true), "ZELT_PC_EXT_ATTR 1"), kVertexStage, "point.vert"},
        {std::string(builtinShaderSource("texquad.vert")), kVertexStage, "texquad.vert"},
        {std::string(builtinShaderSource("texquad.frag")), kFragmentStage, "texquad.frag"},
        {pointVertexSource(octa, false), kVertexStage, "octa.vert"},
        {pointVertexSource(octa, true), kVertexStage, "octa.vert"},
        {insertShaderDefines(pointVertexSource(octa, false), "ZELT_PC_EXT_ATTR 1"), kVertexStage, "octa.vert"},
        {insertShaderDefines(pointVertexSource(octa, true), "ZELT_PC_EXT_ATTR 1"), kVertexStage, "octa.vert"},
        {pointVertexSource(marker, false), kVertexStage, "marker.vert"},
        {pointVertexSource(marker, true), kVertexStage, "marker.vert"},
        {insertShaderDefines(pointVertexSource(marker, false), "ZELT_PC_EXT_ATTR 1"), kVertexStage, "marker.vert"},
        {insertShaderDefines(pointVertexSource(marker, true), "ZELT_PC_EXT_ATTR 1"), kVertexStage, "marker.vert"},
        {std::string(builtinShaderSource("point.frag")), kFragmentStage, "point.frag"},
        {std::string(builtinShaderSource("fullscreen.vert")), kVertexStage, "post.vert"},
        {insertDepthSampler(post, kDepthSamplerSingle), kFragmentStage, "post.frag"},
        {insertDepthSampler(pull, kDepthSamplerSingle), kFragmentStage, "pyr_pull.frag"},
        {insertDepthSampler(post, kDepthSamplerMulti), kFragmentStage, "post.frag"},
        {insertDepthSampler(pull, kDepthSamplerMulti), kFragmentStage, "pyr_pull.frag"},
        {std::string(builtinShaderSource("pyr_push.frag")), kFragmentStage, "pyr_push.frag"},
        {std::string(builtinShaderSource("sky.vert")), kVertexStage, "sky.vert"},
        {std::string(builtinShaderSource("sky.frag")), kFragmentStage, "sky.frag"},
        {std::string(text), kVertexStage, "text.vert"},
        {insertShaderDefines(text, "ZELT_PC_EXT_ATTR 1"), kVertexStage, "text.vert"},
        {std::string(builtinShaderSource("text.frag")), kFragmentStage, "text.frag"},
    };
}

}  // namespace zelt
