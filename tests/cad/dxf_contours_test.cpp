#include <gtest/gtest.h>
#include "scene/vr_shared.h"

#include "cad/dxf_contours.h"
#include "scene/layer_table.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

// An open minor line, a closed major one, a one-point line and a line naming points past the list.
std::shared_ptr<ContourLines> sampleContours()
{
    auto set = std::make_shared<ContourLines>();
    set->origin = {500000.0, 6000000.0, 100.0};
    set->points = {{-1, -2}, {3, 4}, {10, 10}, {12, 10}, {12, 13}, {7, 7}};
    auto line = [&](std::uint32_t first, std::uint32_t count, float level, bool major, bool closed) {
        ContourLine l;
        l.first = first;
        l.count = count;
        l.elevation = level;
        l.major = major ? 1 : 0;
        l.closed = closed ? 1 : 0;
        set->lines.push_back(l);
    };
    line(0, 2, 1.5f, false, false);
    line(2, 3, 5.0f, true, true);
    line(5, 1, 2.0f, false, false);
    line(4, 9, 9.0f, false, false);
    return set;
}

// What ezdxf reads of the file; its audit's findings too (the script exits 1 on them).
std::string ezdxfReading(const std::filesystem::path& file)
{
    std::string read;
    test::runTool({test::kPython, (test::sourceDir() / "tests/cad/data/dxf/read_polylines.py").string(), file.string()},
                  read, 60000);
    return read;
}

TEST(DxfContours, EachLineIsOne3dPolylineInSurveyCoordinatesOnItsLayer)
{
    DxfExportData data;
    appendContoursToDxf(*sampleContours(), data);
    ASSERT_EQ(data.polylines.size(), 2u) << "the one-point and the damaged line are left out";
    EXPECT_EQ(data.polylines[0].layer, "CONTOURS");
    EXPECT_EQ(data.polylines[1].layer, "CONTOURS_MAJOR");
    EXPECT_TRUE(data.polylines[1].major);
    EXPECT_DOUBLE_EQ(data.polylines[1].elevation, 105.0);
    ASSERT_EQ(data.polylines[1].points.size(), 4u) << "a closed line ends on its first vertex";
    EXPECT_EQ(data.polylines[1].points.back(), data.polylines[1].points.front());
    EXPECT_EQ(data.polylines[0].points[0], glm::dvec3(499999.0, 5999998.0, 101.5));
}

TEST(DxfContours, TheWrittenFileReadsBackInEzdxfWithTheLayersColours)
{
    ZELT_REQUIRE_PYTHON("ezdxf");
    VrShared shared;
    shared.setContourLines(sampleContours());
    {
        std::lock_guard lock(shared.layersMutex);
        Layer major;
        draw::setFixedText(major.name, "CONTOURS_MAJOR");
        major.r = 255, major.g = 0, major.b = 0;
        shared.layers.push_back(major);
    }
    test::TempDir dir;
    const auto path = dir / "contours.dxf";
    EXPECT_EQ(writeContoursDxf(shared, path.string()), "Contours to DXF: 2 polylines -> " + path.string());
    const std::string read = ezdxfReading(path);
    EXPECT_NE(read.find("CONTOURS 3d open 499999.000,5999998.000,101.500 500003.000,6000004.000,101.500\n"),
              std::string::npos) << read;
    EXPECT_NE(read.find("CONTOURS_MAJOR 3d closed 500010.000,6000010.000,105.000 500012.000,6000010.000,105.000 "
                        "500012.000,6000013.000,105.000\n"),
              std::string::npos) << read;
    EXPECT_NE(read.find("layer CONTOURS_MAJOR 1\n"), std::string::npos) << "red kept: " << read;
    EXPECT_EQ(read.find("audit error"), std::string::npos) << read;
    EXPECT_EQ(read.find("other entity"), std::string::npos) << read;
}

TEST(DxfContours, NoContoursOrAnUnwritableFolderSaySoAndLeaveNoFile)
{
    VrShared shared;
    test::TempDir dir;
    EXPECT_EQ(writeContoursDxf(shared, (dir / "a.dxf").string()), "Contours to DXF: make the contours first.");
    shared.setContourLines(sampleContours());
    const auto missing = dir / "no such folder" / "b.dxf";
    const std::string said = writeContoursDxf(shared, missing.string());
    EXPECT_EQ(said.rfind("Contours to DXF: cannot write", 0), 0u) << said;
    EXPECT_FALSE(std::filesystem::exists(dir / "a.dxf"));
}

}  // namespace
}  // namespace zelt
