/*
 * Checks how shader text is assembled, compiled to SPIR-V and cached, both within the process and
 * on disk. The variants are compiled directly and handed to an external validator, while the cache
 * tests go through compileShader and compare the compile counter before and after to tell a real
 * compile from a cached result. The cache folder is a setting of the whole process, so tests
 * change it through a scope object that puts it back. A fresh start is imitated by forking, since
 * a process that has already asked for a source would answer from memory.
 */
#include "render/shader_compiler.h"
#include "render/shader_sources.h"
#include "shader_cache_dir_scope.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using zelt::kFragmentStage;
using zelt::kVertexStage;

// A fresh comment keeps the key apart from every other test's, and from this test's own earlier runs in the
// same process, whose results the process cache still holds.
std::string uniqueSource(const char* body = "layout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n")
{
    std::random_device rd;
    return "\n#version 450\n// " + std::to_string(rd()) + std::to_string(::getpid()) + "\n" + body;
}

struct Variant {
    const char* file;
    int stage;
    std::string source;
};

// Gives 22 sources: eight point and octa vertex shaders (two files, with and without sRGB, with
// and without the extended attribute define), four with a single or multisampled depth sampler,
// nine used as they stand, and text.vert once more with the define. A new shader or switch has to
// be added here to be validated.
std::vector<Variant> allVariants()
{
    using namespace zelt;
    std::vector<Variant> v;
    for (const char* f : {"point.vert", "octa.vert"}) {
        std::string base(builtinShaderSource(f));
        for (bool srgb : {false, true})
            for (bool ring : {false, true}) {
                std::string s = pointVertexSource(base, srgb);
                if (ring) s = insertShaderDefines(s, "ZELT_PC_EXT_ATTR 1");
                v.push_back({f, kVertexStage, s});
            }
    }
    for (const char* f : {"post.frag", "pyr_pull.frag"})
        for (const char* decl : {kDepthSamplerSingle, kDepthSamplerMulti})
            v.push_back({f, kFragmentStage, insertDepthSampler(builtinShaderSource(f), decl)});
    for (const char* f : {"point.frag", "text.frag", "texquad.frag", "sky.frag", "pyr_push.frag"})
        v.push_back({f, kFragmentStage, std::string(builtinShaderSource(f))});
    for (const char* f : {"text.vert", "texquad.vert", "sky.vert", "fullscreen.vert"})
        v.push_back({f, kVertexStage, std::string(builtinShaderSource(f))});
    std::string text(builtinShaderSource("text.vert"));
    v.push_back({"text.vert", kVertexStage, insertShaderDefines(text, "ZELT_PC_EXT_ATTR 1")});
    return v;
}

TEST(ShaderSources, EveryVariantCompilesAndPassesTheValidator)
{
    zelt::test::TempDir dir;
    int index = 0;
    for (const Variant& v : allVariants()) {
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        ASSERT_TRUE(v.source.rfind("\n#version 450", 0) == 0) << v.file;
        std::vector<std::uint32_t> words;
        std::string error;
        ASSERT_TRUE(zelt::compileShaderc(v.source, v.stage, v.file, words, &error)) << error;
        std::string path = (dir / ("v" + std::to_string(index++) + ".spv")).string();
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // the validator opens it. A SPIR-V word is four bytes, hence the factor.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(words.data()), words.size() * 4);
        // spirv-val must be on the path: a missing tool also gives a nonzero status and fails the
        // check. Its messages are sent to standard output, to appear with the test's own.
        std::string cmd = "spirv-val --target-env vulkan1.1 " + path + " 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << v.file;
    }
}

TEST(ShaderCache, SecondStartReadsTheDiskCacheAndDamagedFilesAreRecompiled)
{
    zelt::test::TempDir dir;
    // Declared after the scratch folder and therefore destroyed before it, so the earlier cache
    // folder is back in place first.
    zelt::test::ShaderCacheDirScope cacheDir(dir.path());
    const std::string src = uniqueSource();
    const std::string key = zelt::shaderCacheKey(src, kFragmentStage);
    const auto file = zelt::spirvCacheFileName(key);
    EXPECT_EQ(file.filename().string().size(), 16u + 4u);

    // A start in a child process, so that this one keeps nothing of it in its process cache (this process asks
    // for the source only at the end): true when the child got SPIR-V (the given words, when some are given)
    // with exactly one compile.
    auto childStartCompilesOnce = [&](const std::vector<std::uint32_t>& expected) {
        // Read before the fork, so the child inherits the same count. Its own compile raises only
        // its copy, which is why the child does the comparison and reports through its exit
        // status.
        const std::uint64_t compilesBefore = zelt::shadercCompileCount();
        pid_t child = ::fork();
        // The child leaves through _exit and never returns into the test, so it runs no
        // destructors or exit handlers on its copies of the parent's objects.
        if (child == 0) {
            std::vector<std::uint32_t> words;
            bool ok = zelt::compileShader(src, kFragmentStage, "t.frag", words, nullptr);
            ok = ok && !words.empty() && (expected.empty() || words == expected);
            ::_exit(ok && zelt::shadercCompileCount() == compilesBefore + 1 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child killed by a signal has not exited normally and counts as a failure.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    ASSERT_TRUE(childStartCompilesOnce({})) << "the first start";
    std::vector<std::uint32_t> first;
    // The child shares no memory with this process, so these words can have come only from the
    // file it wrote.
    ASSERT_TRUE(zelt::readSpirvCache(key, first));
    std::vector<std::uint32_t> compiled;
    ASSERT_TRUE(zelt::compileShaderc(src, kFragmentStage, "t.frag", compiled, nullptr));
    EXPECT_EQ(first, compiled);

    // The lambda closes the stream on return, before the loop below starts overwriting the file.
    const std::string good = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    struct Damage {
        const char* what;
        std::string bytes;
    };
    std::string flipped = good;
    // One bit changes near the end while the size and the header stay the same, so only a check
    // over the contents can notice it.
    flipped[flipped.size() - 3] ^= 0x40;
    std::string notSpirv = good;
    notSpirv[24] ^= 0x01;  // first SPIR-V word
    // The header takes 24 bytes, so the first two cuts end inside it. The third drops one whole
    // word, which leaves a length still divisible by four, and the last has the SPIR-V but no
    // header.
    const Damage cases[] = {{"16 bytes", good.substr(0, 16)},
                            {"22 bytes", good.substr(0, 22)},
                            {"cut short", good.substr(0, good.size() - 4)},
                            {"flipped byte", flipped},
                            {"not SPIR-V", notSpirv},
                            {"bare SPIR-V without header", good.substr(24)}};
    for (const Damage& d : cases) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << d.bytes;
        std::vector<std::uint32_t> words;
        EXPECT_FALSE(zelt::readSpirvCache(key, words)) << d.what;
        // A rejected file must leave no partial words behind for a caller to use.
        EXPECT_TRUE(words.empty()) << d.what;
        // A start over the damaged file compiles again and writes a good file in its place.
        EXPECT_TRUE(childStartCompilesOnce(first)) << d.what;
        // Reads into the same vector that the failed attempt left empty, which shows that the
        // child replaced the damaged file.
        EXPECT_TRUE(zelt::readSpirvCache(key, words)) << d.what;
        EXPECT_EQ(words, first) << d.what;
    }

    // A start over the good file reads it and never calls the compiler.
    const std::uint64_t compilesBefore = zelt::shadercCompileCount();
    std::vector<std::uint32_t> words;
    ASSERT_TRUE(zelt::compileShader(src, kFragmentStage, "t.frag", words, nullptr));
    EXPECT_EQ(words, first);
    EXPECT_EQ(zelt::shadercCompileCount(), compilesBefore);
}

TEST(ShaderCache, ConcurrentRequestsCompileOnce)
{
    // With no folder set, a single compile for all eight threads can come only from sharing within
    // the process.
    zelt::test::ShaderCacheDirScope noDiskCache({});
    const std::string src = uniqueSource();
    const std::uint64_t compilesBefore = zelt::shadercCompileCount();
    // Sized before the threads start, so each thread can write to its own element and the
    // references to them stay valid.
    std::vector<std::vector<std::uint32_t>> results(8);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&] { zelt::compileShader(src, kFragmentStage, "same.frag", r, nullptr); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(zelt::shadercCompileCount(), compilesBefore + 1);
    for (auto& r : results) EXPECT_EQ(r, results[0]);
    // The threads drop the return value, and eight failures would leave eight equal, empty
    // results.
    EXPECT_FALSE(results[0].empty());
}

TEST(ShaderCache, AFailureIsRememberedAndNeverWritten)
{
    zelt::test::TempDir dir;
    zelt::test::ShaderCacheDirScope cacheDir(dir.path());
    const std::string bad = uniqueSource("void main() { this is not glsl; }\n");
    const std::uint64_t compilesBefore = zelt::shadercCompileCount();
    std::vector<std::uint32_t> words;
    std::string e1, e2;
    EXPECT_FALSE(zelt::compileShader(bad, kFragmentStage, "bad.frag", words, &e1));
    EXPECT_EQ(e1.rfind("shader compile failed (bad.frag): ", 0), 0u) << e1;
    EXPECT_FALSE(zelt::compileShader(bad, kFragmentStage, "bad.frag", words, &e2));
    EXPECT_EQ(e1, e2);
    // The second request gets the same message without another compile, so the failure was
    // answered from memory.
    EXPECT_EQ(zelt::shadercCompileCount(), compilesBefore + 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(ShaderCache, StagesAreKeyedApart)
{
    // The text is the same for both, so only the stage can separate the keys. With a shared key,
    // one stage could be handed SPIR-V compiled for another.
    const std::string s = "\n#version 450\nvoid main() {}\n";
    EXPECT_NE(zelt::shaderCacheKey(s, 0), zelt::shaderCacheKey(s, 1));
}

TEST(ShaderCache, EnvironmentSwitchesOnlyTheDiskCache)
{
    zelt::test::TempDir dir;
    // Used here only to restore the folder at the end, as the loop sets its own.
    zelt::test::ShaderCacheDirScope cacheDir({});
    const char* found = std::getenv("ZELTA_NO_SHADER_CACHE");
    // The value is copied because the pointer from getenv may no longer be valid once setenv or
    // unsetenv has run.
    const std::optional<std::string> before = found ? std::optional<std::string>(found) : std::nullopt;
    struct Case {
        const char* value;  // nullptr: unset
        bool cacheOn;
    };
    // A value beginning with 0 leaves the cache on, even 0abc. Other words turn it off whatever
    // they mean, false included.
    const Case cases[] = {{nullptr, true}, {"", true}, {"0", true}, {"0abc", true},
                          {"1", false},    {"yes", false}, {"false", false}};
    for (const Case& c : cases) {
        if (c.value)
            ::setenv("ZELTA_NO_SHADER_CACHE", c.value, 1);
        else
            ::unsetenv("ZELTA_NO_SHADER_CACHE");
        // Set again after each change of the variable, so that every case goes through the whole
        // path from setting the folder to asking for it.
        zelt::setShaderCacheDir(dir.path());
        EXPECT_EQ(!zelt::shaderCacheDir().empty(), c.cacheOn) << (c.value ? c.value : "(unset)");
    }
    // The loop uses only EXPECT, which does not leave the test on a failure, so a failed case
    // still gets here and later tests see the variable as it was.
    if (before)
        ::setenv("ZELTA_NO_SHADER_CACHE", before->c_str(), 1);
    else
        ::unsetenv("ZELTA_NO_SHADER_CACHE");
}

TEST(ShaderText, DefinesGoBelowTheVersionAndTheDepthMarkerIsReplaced)
{
    const std::string src = "\n#version 450\nvoid main() {}\n";
    EXPECT_EQ(zelt::insertShaderDefines(src, "LINEARIZE_SRGB 1"),
              "\n#version 450\n#define LINEARIZE_SRGB 1\nvoid main() {}\n");
    EXPECT_EQ(zelt::insertShaderDefines("no newline", "X 1"), "no newline");
    // Each insertion goes directly below the version line, so the define added last ends up on
    // top.
    std::string twice = zelt::insertShaderDefines(zelt::pointVertexSource(src, true), "ZELT_PC_EXT_ATTR 1");
    EXPECT_EQ(twice, "\n#version 450\n#define ZELT_PC_EXT_ATTR 1\n#define LINEARIZE_SRGB 1\nvoid main() {}\n");

    const std::string marked = "\n#version 450\n//__DEPTH__\nvoid main() {}\n";
    std::string single = zelt::insertDepthSampler(marked, zelt::kDepthSamplerSingle);
    EXPECT_NE(single.find("uniform sampler2D tDepth;\n#define SD(uv) (texture(tDepth, (uv)).r)\n"), std::string::npos);
    EXPECT_EQ(single.find("//__DEPTH__"), std::string::npos);
    // Text without the marker comes back unchanged.
    EXPECT_EQ(zelt::insertDepthSampler(src, zelt::kDepthSamplerMulti), src);
}

}  // namespace
