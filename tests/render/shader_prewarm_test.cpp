// The pre-warm compiles what the first frames after a cloud lands draw with: once it has run, those variants
// come from the process cache without another compile. Workers the system refuses leave the rest of the list to
// the ones started, or to the first draw of each shader.
#include "render/shader_compiler.h"
#include "core/thread_start.h"
#include "render/shader_variants.h"
#include "render/shader_sources.h"
#include "shader_cache_dir_scope.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(ShaderPrewarm, TheVariantsDrawnAfterALandingNeedNoCompile)
{
    test::TempDir dir;
    test::ShaderCacheDirScope cacheDir(dir.path());
    prewarmShaders();
    joinPrewarmAtExit();
    const std::uint64_t compiled = shadercCompileCount();
    const std::string_view point = builtinShaderSource("point.vert");
    struct Variant {
        const char* what;
        std::string source;
        int stage;
    } variants[] = {
        {"ring points", insertShaderDefines(pointVertexSource(point, false), "ZELT_PC_EXT_ATTR 1"), kVertexStage},
        {"ring points, sRGB", insertShaderDefines(pointVertexSource(point, true), "ZELT_PC_EXT_ATTR 1"), kVertexStage},
        {"textured quad vertex", std::string(builtinShaderSource("texquad.vert")), kVertexStage},
        {"textured quad fragment", std::string(builtinShaderSource("texquad.frag")), kFragmentStage},
        {"points", pointVertexSource(point, false), kVertexStage},
    };
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        std::vector<std::uint32_t> words;
        std::string error;
        EXPECT_TRUE(compileShader(v.source, v.stage, v.what, words, &error)) << error;
        EXPECT_FALSE(words.empty());
    }
    EXPECT_EQ(shadercCompileCount(), compiled);
}

TEST(ShaderPrewarm, WorkersTheSystemRefusesLeaveStartUpGoingAndEveryShaderCompiles)
{
    test::TempDir dir;
    test::ShaderCacheDirScope cacheDir(dir.path());
    const std::vector<ShaderVariant> variants = builtinShaderVariants();
    ASSERT_GT(variants.size(), 1u);
    {
        // None started: the start-up goes on, each shader is compiled when it is first drawn.
        ThreadStartFailureScope refused(1, 0);
        EXPECT_NO_THROW(prewarmShaders());
        EXPECT_EQ(threadStartCalls(), 1u);
        joinPrewarmAtExit();
    }
    std::vector<std::uint32_t> words;
    std::string error;
    EXPECT_TRUE(compileShader(variants[0].source, variants[0].stage, variants[0].name, words, &error)) << error;
    {
        // Only the first started: it works through the whole list alone.
        ThreadStartFailureScope refused(2, 0);
        EXPECT_NO_THROW(prewarmShaders());
        EXPECT_EQ(threadStartCalls(), 2u);
        joinPrewarmAtExit();
    }
    const std::uint64_t compiled = shadercCompileCount();
    for (const ShaderVariant& v : variants) {
        SCOPED_TRACE(v.name);
        EXPECT_TRUE(compileShader(v.source, v.stage, v.name, words, &error)) << error;
    }
    EXPECT_EQ(shadercCompileCount(), compiled) << "every variant was in the cache";
}

}  // namespace
}  // namespace zelt
