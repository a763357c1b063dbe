#pragma once
// SPIR-V of the built-in shader variants, compiled when the program is built (src/render/shader_bake), so a
// start with an empty shader cache compiles nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

// The words of the built-in variant with this cache key (see shaderCacheKey); false for any other source.
bool builtinSpirv(const std::string& key, std::vector<std::uint32_t>& words);

// The table the build writes: one entry per builtinShaderVariants() item, in its order.
struct BakedSpirv {
    const std::uint32_t* words;
    std::size_t count;
};
extern const BakedSpirv kBakedSpirv[];
extern const std::size_t kBakedSpirvCount;

}  // namespace zelt
