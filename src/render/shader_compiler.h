#pragma once
// SPIR-V for GLSL sources: the built-in variants as the build compiled them, else compiled at run time with
// three caches: in memory for the process (each variant compiled once even when several threads ask at once),
// SPIR-V files in "shadercache" beside the executable, and the process-wide Vulkan pipeline cache handle that
// every pipeline creation passes on.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "render/vulkan_handles.h"

#include "render/shader_variants.h"
#include "render/shaderc_compile.h"

namespace zelt {

// SPIR-V of a GLSL source: built in, or through all caches. `name` only appears in error texts.
bool compileShader(std::string_view source, int stage, const char* name, std::vector<std::uint32_t>& words,
                   std::string* error);

// Disk cache. Files are named by the FNV-1a 64 hash of the key; each holds a small header (magic, key hash,
// word count, CRC-32 of the words) before the words, so a truncated, damaged or foreign file is never handed
// to the driver.
std::string shaderCacheKey(std::string_view source, int stage);
std::filesystem::path spirvCacheFileName(const std::string& key);
bool readSpirvCache(const std::string& key, std::vector<std::uint32_t>& words);
void writeSpirvCache(const std::string& key, const std::vector<std::uint32_t>& words);

// Once at start-up, before the window exists; ZELTA_NO_SHADER_CACHE switches the disk cache off.
void setShaderCacheDir(const std::filesystem::path& folder);
std::filesystem::path shaderCacheDir();

// Compiles the variants the first frames need on a small pool of threads; returns at once.
void prewarmShaders();
void joinPrewarmAtExit();

// The process-wide pipeline cache handle (null when there is none).
void setPipelineCache(VkPipelineCache cache);
VkPipelineCache pipelineCache();

}  // namespace zelt
