#pragma once
// Reads a generated LAS file twice -- through the program's LAS reader and through an independent numpy
// reader -- and checks that both see the same points.
#include <gtest/gtest.h>

#include "cloud/formats/las_reader.h"
#include "support/test_paths.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace zelt::test {

inline std::vector<LasPoint> readLasPoints(const std::string& path)
{
    LasReader reader;
    std::string error;
    std::vector<LasPoint> all, batch;
    if (!reader.open(path, &error)) {
        ADD_FAILURE() << error;
        return all;
    }
    while (reader.read(batch, 1 << 20) > 0) all.insert(all.end(), batch.begin(), batch.end());
    EXPECT_TRUE(reader.warning().empty()) << reader.warning();
    return all;
}

inline std::string fileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool havePython() { return std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0; }

// The program's reader and the numpy reader agree on the count, the sums of coordinates, intensity and colour,
// and the class histogram. Returns the points the program read.
inline std::vector<LasPoint> expectReadersAgree(const std::string& path)
{
    std::vector<LasPoint> pts = readLasPoints(path);
    if (!havePython()) {
        ADD_FAILURE() << "numpy is needed for the independent LAS reader";
        return pts;
    }
    const std::string script = (sourceDir() / "tests/synth/las_numpy_summary.py").string();
    const std::string cmd = "/usr/bin/python3 '" + script + "' '" + path + "' 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
    const int rc = pipe ? pclose(pipe) : -1;
    EXPECT_EQ(rc, 0) << out;
    std::istringstream in(out);
    double count, bounds[6], offset[3], sums[3];
    long long isum[4];
    int allReturn9;
    std::string hist;
    in >> count;
    for (double& v : bounds) in >> v;
    for (double& v : offset) in >> v;
    for (double& v : sums) in >> v;
    for (long long& v : isum) in >> v;
    in >> allReturn9 >> hist;
    EXPECT_EQ(std::uint64_t(count), pts.size());
    EXPECT_EQ(allReturn9, 1);
    double s[3] = {0, 0, 0};
    long long is[4] = {0, 0, 0, 0};
    std::map<int, long long> classes;
    for (const LasPoint& p : pts) {
        s[0] += p.x, s[1] += p.y, s[2] += p.z;
        is[0] += p.intensity, is[1] += p.red, is[2] += p.green, is[3] += p.blue;
        ++classes[p.cls];
    }
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(s[a], sums[a], 1e-9 * std::max(1.0, std::fabs(sums[a])) + 1e-6);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(is[k], isum[k]);
    std::string mine;
    for (auto [c, n] : classes) mine += (mine.empty() ? "" : ",") + std::to_string(c) + ":" + std::to_string(n);
    EXPECT_EQ(mine, hist);
    return pts;
}

}  // namespace zelt::test
