#pragma once
// The built-in shaders as the program draws with them: the text edits that make a variant (defines below the
// version line, the depth sampler, sRGB output) and the list of every variant, which the build compiles to
// SPIR-V ahead of time (see builtin_spirv.h).
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

enum ShaderStage : int { kVertexStage = 0, kFragmentStage = 1 };

std::string insertShaderDefines(std::string_view source, std::string_view text);
std::string insertDepthSampler(std::string_view source, std::string_view declaration);
extern const char* const kDepthSamplerSingle;
extern const char* const kDepthSamplerMulti;
// The point or octahedron vertex source, linearising colours for sRGB targets when asked.
std::string pointVertexSource(std::string_view source, bool srgbOutput);

struct ShaderVariant {
    std::string source;
    int stage;
    const char* name;  // for error texts
};
// Every variant of the built-in sources the program compiles, those the first frames draw with first.
std::vector<ShaderVariant> builtinShaderVariants();

}  // namespace zelt
