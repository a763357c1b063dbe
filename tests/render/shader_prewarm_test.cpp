// The pre-warm compiles what the first frames after a cloud lands draw with: once it has run, those variants
// come from the process cache without another compile.
#include "render/shader_compiler.h"
#include "render/shader_sources.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(ShaderPrewarm, TheVariantsDrawnAfterALandingNeedNoCompile)
{
    test::TempDir dir;
    setShaderCacheDir(dir.path());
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

}  // namespace
}  // namespace zelt
