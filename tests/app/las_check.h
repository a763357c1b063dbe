#pragma once
// What the tests that write LAS files check them with: the points read back by numpy from the published layout
// (a reader that is not the program's), and the small cloud far north that several of them save.
#include "cloud/loaded_octree.h"
#include "platform/child_process.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace zelt::test {

struct LasRow {
    double x, y, z;
    int r, g, b, cls;
};

// The points of a LAS in file order. False with `skip` saying why when python or numpy is not installed, so the
// test can `GTEST_SKIP() << skip`; any other failure of the reader fails the test.
inline bool readLasWithNumpy(const std::filesystem::path& las, std::vector<LasRow>& rows, std::string& skip)
{
    if (!std::filesystem::exists("/usr/bin/python3")) {
        skip = "no /usr/bin/python3";
        return false;
    }
    platform::ChildRun run;
    run.argv = {"/usr/bin/python3", (sourceDir() / "tests/app/data/las_points.py").string(), las.string()};
    run.timeoutMs = 60000;
    platform::ChildResult result;
    std::string error;
    if (!platform::runProcess(run, result, error)) {
        ADD_FAILURE() << "the numpy reader did not run: " << error;
        return false;
    }
    if (result.errors.find("No module named") != std::string::npos) {
        skip = "numpy is not installed";
        return false;
    }
    if (!result.succeeded()) {
        ADD_FAILURE() << "the numpy reader failed on " << las << ": " << result.errors;
        return false;
    }
    std::istringstream in(result.output);
    LasRow row{};
    while (in >> row.x >> row.y >> row.z >> row.r >> row.g >> row.b >> row.cls) rows.push_back(row);
    return true;
}

// A cloud 5,400 km north, six points 1 m apart with colours 100 + i; every point but 4 lies level (its normal
// up), point 4 is a wall (its normal along x).
inline std::shared_ptr<LoadedOctree> northernSixPointCloud()
{
    auto c = std::make_shared<LoadedOctree>();
    c->cloudMin[0] = 1000;
    c->cloudMin[1] = 5400000;
    c->cloudMin[2] = 50;
    for (int i = 0; i < 6; ++i) c->points.push_back(OctPoint{float(i), 0.5f, 0.25f, std::uint8_t(100 + i), 7, 9, 0});
    c->normals.assign(6, OctNormal{0, 0, 127, 1});
    c->normals[4] = OctNormal{127, 0, 0, 1};
    c->filePoints = 6;
    c->boundsMax[0] = 5;
    c->boundsMax[1] = c->boundsMax[2] = 1;
    return c;
}

}  // namespace zelt::test
