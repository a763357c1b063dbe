#pragma once
// One GLSL to SPIR-V compile with shaderc: used at run time for sources that are not built in, and by the
// build's shader baker for those that are.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

inline constexpr std::uint32_t kSpirvMagic = 0x07230203u;

// One real compile (optimised for performance, entry point "main").
bool compileShaderc(std::string_view source, int stage, const char* name, std::vector<std::uint32_t>& words,
                    std::string* error);

// Test hook: how many real shaderc compiles this process has run.
std::uint64_t shadercCompileCount();

}  // namespace zelt
