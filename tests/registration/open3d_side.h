/*
 * Helpers for a round trip to a Python process. A test guards itself with ZELT_REQUIRE_OPEN3D,
 * writes its points, passes their paths and the settings to runOpen3d as one string, and reads the
 * answer through numbersOf or readFloats. The files carry no header or count, so both sides must
 * agree on the layout beforehand.
 */
#pragma once
// Running Open3D (through /usr/bin/python3 and tests/registration/open3d_reference.py) on the same points as the
// registration engines: raw float32 files in, text or float32 files out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_paths.h"

namespace zelt::test {

inline bool haveOpen3d()
{
    return std::system("/usr/bin/python3 -c 'import open3d, numpy' >/dev/null 2>&1") == 0;
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave only the helper.
#define ZELT_REQUIRE_OPEN3D()                                                                  \
    do {                                                                                       \
        if (!::zelt::test::haveOpen3d()) GTEST_SKIP() << "python3-open3d and numpy are needed"; \
    } while (0)

inline void writeFloats(const std::filesystem::path& path, const std::vector<float>& values)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(values.data()), std::streamsize(values.size() * sizeof(float)));
}

// A missing file gives an empty vector, and bytes short of a whole float are dropped: 10 bytes
// give 2 values.
inline std::vector<float> readFloats(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

// The script's standard output, one entry a line; an empty list when it failed.
inline std::vector<std::string> runOpen3d(const std::string& arguments)
{
    const std::string command = "/usr/bin/python3 " +
                                (sourceDir() / "tests/registration/open3d_reference.py").string() + " " + arguments +
                                " 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return lines;
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string line = buffer;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    const int status = ::pclose(pipe);
    // The error stream is merged into the lines, so a Python traceback shows up in the test's
    // failures.
    if (status != 0) {
        for (const std::string& l : lines) ADD_FAILURE() << l;
        lines.clear();
    }
    return lines;
}

// Stops at the first word that isn't a number, which is why callers check the count.
inline std::vector<double> numbersOf(const std::string& line)
{
    std::vector<double> values;
    std::istringstream in(line);
    for (double v; in >> v;) values.push_back(v);
    return values;
}

}  // namespace zelt::test
