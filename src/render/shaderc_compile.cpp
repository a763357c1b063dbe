#include "render/shaderc_compile.h"

#include <shaderc/shaderc.h>

#include <atomic>
#include <cstring>

namespace zelt {
namespace {

std::atomic<std::uint64_t> gShadercCompiles{0};

}  // namespace

bool compileShaderc(std::string_view source, int stage, const char* name, std::vector<std::uint32_t>& words,
                    std::string* error)
{
    gShadercCompiles.fetch_add(1);
    words.clear();
    shaderc_compiler_t compiler = shaderc_compiler_initialize();
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    shaderc_compile_options_set_optimization_level(options, shaderc_optimization_level_performance);
    std::string text(source);
    shaderc_compilation_result_t result =
        compiler ? shaderc_compile_into_spv(compiler, text.data(), text.size(), shaderc_shader_kind(stage), name,
                                            "main", options)
                 : nullptr;
    bool ok = result && shaderc_result_get_compilation_status(result) == shaderc_compilation_status_success;
    if (ok) {
        const std::size_t bytes = shaderc_result_get_length(result);
        words.resize(bytes / 4);
        std::memcpy(words.data(), shaderc_result_get_bytes(result), words.size() * 4);
        ok = !words.empty() && words[0] == kSpirvMagic;
    }
    if (!ok && error) {
        *error = std::string("shader compile failed (") + name + "): ";
        if (result) *error += shaderc_result_get_error_message(result);
    }
    if (result) shaderc_result_release(result);
    shaderc_compile_options_release(options);
    if (compiler) shaderc_compiler_release(compiler);
    return ok;
}

std::uint64_t shadercCompileCount() { return gShadercCompiles.load(); }

}  // namespace zelt
