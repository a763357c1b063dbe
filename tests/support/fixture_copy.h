#pragma once
// A shared sample file copied into a test's own folder, so the test (and the program it starts) may write beside it.
#include "support/test_paths.h"

#include <filesystem>

namespace zelt::test {

// The fixture at `relative` (under the shared sample files) copied into `dir`, or an empty path when the samples
// do not hold it.
inline std::filesystem::path copiedFixture(const std::filesystem::path& relative, const std::filesystem::path& dir)
{
    const std::filesystem::path source = fixturesDir() / relative;
    std::error_code ec;
    if (fixturesDir().empty() || !std::filesystem::exists(source, ec)) return {};
    const std::filesystem::path copy = dir / source.filename();
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

}  // namespace zelt::test
