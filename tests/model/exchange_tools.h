#pragma once
// Where the exchange tests find their files and the glTF validator (node); the outside programs themselves are
// in support/outside_tools.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/outside_tools.h"
#include "support/test_paths.h"

namespace zelt::test {

inline std::filesystem::path exchangeData(const std::string& name)
{
    return sourceDir() / "tests/model/data" / name;
}

inline std::filesystem::path validatorModules() { return binaryDir() / "mcp_client"; }

}  // namespace zelt::test
