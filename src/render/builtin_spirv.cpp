/*
 * Finds the baked SPIR-V of a built-in shader by its cache key, through a map from key to table
 * position that is built once, on the first call.
 */
#include "render/builtin_spirv.h"

#include <map>

#include "render/shader_compiler.h"
#include "render/shader_variants.h"

namespace zelt {

bool builtinSpirv(const std::string& key, std::vector<std::uint32_t>& words)
{
    static const std::map<std::string, std::size_t> index = [] {
        std::map<std::string, std::size_t> keys;
        const std::vector<ShaderVariant> variants = builtinShaderVariants();
        // A table baked from another list of variants is not used at all.
        if (variants.size() != kBakedSpirvCount) return keys;
        // The table follows the order of the variants, so position i is all that is kept; emplace
        // keeps the first of two equal keys.
        for (std::size_t i = 0; i < variants.size(); ++i) keys.emplace(shaderCacheKey(variants[i].source, variants[i].stage), i);
        return keys;
    }();
    const auto it = index.find(key);
    if (it == index.end()) return false;
    const BakedSpirv& baked = kBakedSpirv[it->second];
    words.assign(baked.words, baked.words + baked.count);
    return true;
}

}  // namespace zelt
