// The SPIR-V the build compiles is the run-time compiler's own for every built-in variant, so what is drawn
// does not change; with it a start on an empty shader cache compiles none of them.
#include "render/builtin_spirv.h"
#include "render/shader_compiler.h"
#include "render/shader_sources.h"
#include "shader_cache_dir_scope.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <random>

namespace zelt {
namespace {

TEST(BuiltinSpirv, EachVariantIsWhatTheRunTimeCompilerMakes)
{
    const std::vector<ShaderVariant> variants = builtinShaderVariants();
    ASSERT_EQ(variants.size(), kBakedSpirvCount);
    for (const ShaderVariant& v : variants) {
        SCOPED_TRACE(v.name);
        std::vector<std::uint32_t> baked, compiled;
        std::string error;
        ASSERT_TRUE(builtinSpirv(shaderCacheKey(v.source, v.stage), baked));
        ASSERT_TRUE(compileShaderc(v.source, v.stage, v.name, compiled, &error)) << error;
        EXPECT_EQ(baked, compiled);
    }
}

TEST(BuiltinSpirv, AnEmptyCacheCompilesNoBuiltInVariantAndOtherSourcesStillCompile)
{
    test::TempDir dir;
    test::ShaderCacheDirScope cacheDir(dir.path());
    const std::uint64_t before = shadercCompileCount();
    for (const ShaderVariant& v : builtinShaderVariants()) {
        std::vector<std::uint32_t> words;
        std::string error;
        EXPECT_TRUE(compileShader(v.source, v.stage, v.name, words, &error)) << v.name << ": " << error;
        EXPECT_FALSE(words.empty()) << v.name;
    }
    EXPECT_EQ(shadercCompileCount(), before);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // A source one define away from a built-in one is compiled and kept in the disk cache as before; a fresh
    // value keeps it out of what an earlier run of this test in the same process left in the process cache.
    const std::string define = "ZELT_TEST_ONLY " + std::to_string(std::random_device{}());
    const std::string edited = insertShaderDefines(builtinShaderSource("sky.frag"), define);
    std::vector<std::uint32_t> words;
    EXPECT_FALSE(builtinSpirv(shaderCacheKey(edited, kFragmentStage), words));
    EXPECT_TRUE(compileShader(edited, kFragmentStage, "sky.frag", words, nullptr));
    EXPECT_EQ(shadercCompileCount(), before + 1);
    EXPECT_FALSE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace zelt
