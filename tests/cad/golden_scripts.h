#pragma once
// Golden command scripts: each NAME.txt of a folder runs through the command line against a plan view and
// must give exactly NAME.json, one test per script. With ZELT_UPDATE_GOLDEN=1 the expected files are
// rewritten. A folder instantiates the one parameterised test:
//   INSTANTIATE_TEST_SUITE_P(Draw, GoldenScript, ::testing::ValuesIn(test::goldenScripts("draw")),
//                            test::goldenScriptName);
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zelt::test {

inline std::string readWholeFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The parameter is the script's path.
class GoldenScript : public ::testing::TestWithParam<std::string> {};

// The scripts of a folder in name order; a folder without any gives one missing script, whose test fails.
inline std::vector<std::string> goldenScriptsIn(const std::filesystem::path& dir)
{
    std::vector<std::string> scripts;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.path().extension() == ".txt") scripts.push_back(entry.path().string());
    std::sort(scripts.begin(), scripts.end());
    if (scripts.empty()) scripts.push_back((dir / "no_scripts.txt").string());
    return scripts;
}

// The scripts of a folder under tests/cad/data.
inline std::vector<std::string> goldenScripts(const char* folder)
{
    return goldenScriptsIn(std::filesystem::path(ZELT_SOURCE_DIR) / "tests/cad/data" / folder);
}

// The test's name: the script's name, letters, digits and underscores only.
inline std::string goldenScriptName(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

}  // namespace zelt::test
