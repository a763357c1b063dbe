#pragma once
// The outside programs tests check our results against (Python with numpy, Open3D, ezdxf; GDAL, assimp, xmllint
// and others): run one to its end, and skip with a message when it is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/child_process.h"

namespace zelt::test {

inline const char* const kPython = "/usr/bin/python3";

// Runs the program to its end, input on its standard input; output is its standard output. False (with the
// reason in output) when it could not start or did not exit with 0.
inline bool runTool(const std::vector<std::string>& argv, std::string& output, int timeoutMs = 120000,
                    const std::string& input = {})
{
    platform::ChildRun run;
    run.argv = argv;
    run.input = input;
    run.timeoutMs = timeoutMs;
    platform::ChildResult result;
    std::string error;
    if (!platform::runProcess(run, result, error)) {
        output = error;
        return false;
    }
    output = result.output;
    if (!result.succeeded()) output += result.errors;
    return result.succeeded();
}

inline bool havePythonModules(const std::string& modules)
{
    std::string out;
    return std::filesystem::exists(kPython) && runTool({kPython, "-c", "import " + modules}, out);
}

}  // namespace zelt::test

#define ZELT_REQUIRE_PROGRAM(name)                                                               \
    do {                                                                                         \
        if (::zelt::platform::findExecutable(name).empty())                                      \
            GTEST_SKIP() << name << " is not installed (scripts/install-deps.sh installs it)";   \
    } while (0)

#define ZELT_REQUIRE_PYTHON(modules)                                                                  \
    do {                                                                                              \
        if (!::zelt::test::havePythonModules(modules))                                                \
            GTEST_SKIP() << "/usr/bin/python3 with " << modules << " is not installed (scripts/install-deps.sh)"; \
    } while (0)

#define ZELT_REQUIRE_GLTF_VALIDATOR()                                                                     \
    do {                                                                                                  \
        if (::zelt::platform::findExecutable("node").empty() ||                                           \
            !std::filesystem::exists(::zelt::test::validatorModules() / "node_modules/gltf-validator"))   \
            GTEST_SKIP() << "the glTF validator is not installed (scripts/install-deps.sh puts it into the build tree)"; \
    } while (0)
