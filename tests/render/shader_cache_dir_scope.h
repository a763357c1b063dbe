#pragma once
// The shader cache folder is kept for the whole process: a test that points it at its own scratch folder puts
// back the folder it found when it ends, so no later test in the same process writes into a removed folder.
#include "render/shader_compiler.h"

#include <filesystem>

namespace zelt::test {

class ShaderCacheDirScope {
public:
    explicit ShaderCacheDirScope(const std::filesystem::path& folder) : previous_(shaderCacheDir())
    {
        setShaderCacheDir(folder);
    }
    ~ShaderCacheDirScope() { setShaderCacheDir(previous_); }
    ShaderCacheDirScope(const ShaderCacheDirScope&) = delete;
    ShaderCacheDirScope& operator=(const ShaderCacheDirScope&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace zelt::test
