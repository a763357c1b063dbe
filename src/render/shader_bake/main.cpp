// Compiles every built-in shader variant to SPIR-V and writes the words as a C++ table: the build runs it, so
// the program starts without compiling its own shaders. Usage: zelt_shader_bake OUTPUT.cpp
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "render/shader_variants.h"
#include "render/shaderc_compile.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zelt_shader_bake OUTPUT.cpp\n");
        return 2;
    }
    const std::vector<zelt::ShaderVariant> variants = zelt::builtinShaderVariants();
    std::string out = "// Generated at build time by zelt_shader_bake; do not edit.\n#include \"render/builtin_spirv.h\"\n\n"
                      "namespace zelt {\nnamespace {\n";
    std::vector<std::size_t> counts;
    for (std::size_t i = 0; i < variants.size(); ++i) {
        std::vector<std::uint32_t> words;
        std::string error;
        if (!zelt::compileShaderc(variants[i].source, variants[i].stage, variants[i].name, words, &error)) {
            std::fprintf(stderr, "zelt_shader_bake: %s\n", error.c_str());
            return 1;
        }
        counts.push_back(words.size());
        out += "// " + std::string(variants[i].name) + "\nconst std::uint32_t kWords" + std::to_string(i) + "[] = {";
        char word[24];
        for (std::size_t w = 0; w < words.size(); ++w) {
            std::snprintf(word, sizeof word, "%s0x%08x,", w % 8 == 0 ? "\n    " : " ", words[w]);
            out += word;
        }
        out += "\n};\n";
    }
    out += "}  // namespace\n\nconst BakedSpirv kBakedSpirv[] = {\n";
    for (std::size_t i = 0; i < variants.size(); ++i)
        out += "    {kWords" + std::to_string(i) + ", " + std::to_string(counts[i]) + "},\n";
    out += "};\nconst std::size_t kBakedSpirvCount = " + std::to_string(variants.size()) + ";\n\n}  // namespace zelt\n";

    const std::string path = argv[1];
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << out;
    file.close();
    if (!file) {
        std::fprintf(stderr, "zelt_shader_bake: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
