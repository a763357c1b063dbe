/*
 * Checks that a drawing placement is read correctly from DXF text and that its inverse brings
 * imported geometry back to where it started. The first test writes small drawings to a temporary
 * directory, reads each into a preset placement and compares the result, the message and the
 * fields. The second sends one point through the forward mapping, plants it in a line, an insert
 * and a text, and expects the inverse to recover it.
 */
#include <gtest/gtest.h>
#include "scene/line_record.h"

#include <cmath>
#include <fstream>

#include <glm/geometric.hpp>

#include "cad/dxf_placement.h"
#include "cad/dxf_reader.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

std::string write(const test::TempDir& dir, const std::string& text)
{
    const auto path = dir / "attach.dxf";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

TEST(DxfPlacementRead, CandidatesAndMessages)
{
    test::TempDir dir;
    // Group 67 with value 1 puts this entity in paper space, so its 9 9 9 must lose to the
    // model-space cloud although it comes first.
    const std::string cloudPaper = "0\nACAD_POINTCLOUD_EX\n67\n1\n10\n9\n20\n9\n30\n9\n";
    const std::string cloudModel = "0\nACAD_POINTCLOUD_EX\n10\n1\n20\n2\n30\n3\n41\n2\n50\n30\n";
    const std::string insert = "0\nINSERT\n10\n4\n20\n5\n30\n6\n";
    const std::string blockEntity = "0\nSECTION\n2\nBLOCKS\n0\nINSERT\n10\n7\n20\n7\n30\n7\n0\nENDSEC\n";
    // The binary case passes a length of 22 because its signature ends in a NUL that would
    // otherwise cut the string.
    struct Case {
        std::string body;
        bool ok;
        glm::dvec3 insertion;
        double rotation, scale;
        const char* message;
    } cases[] = {
        {blockEntity + "0\nSECTION\n2\nENTITIES\n" + cloudPaper + insert + cloudModel + "0\nENDSEC\n0\nEOF\n", true,
         {1, 2, 3}, 30, 2,
         "ACAD_POINTCLOUD_EX: insertion 1.000 2.000 3.000, rotation read, scale read -- check against AutoCAD's "
         "PROPERTIES palette"},
        {"0\nSECTION\n2\nENTITIES\n" + insert + "0\nENDSEC\n0\nEOF\n", true, {4, 5, 6}, 12, 1,
         "INSERT: insertion 4.000 5.000 6.000, rotation NOT in file -- check against AutoCAD's PROPERTIES palette"},
        {blockEntity + "0\nEOF\n", false, {0, 0, 0}, 12, 1,
         "no point-cloud attachment or INSERT entity found -- enter the values from AutoCAD's PROPERTIES palette "
         "manually"},
        {std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), false, {0, 0, 0}, 12, 1,
         "binary DXF -- save it as ASCII DXF (SAVEAS, any ASCII version)"},
    };
    for (const Case& c : cases) {
        DxfPlacement p;
        // The preset 12 shows whether rotation was touched: it stays when the file gives none and
        // becomes 30 when group 50 is read.
        p.rotationDeg = 12;
        std::string message;
        EXPECT_EQ(readDxfPlacement(write(dir, c.body), p, &message), c.ok) << message;
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(p.insertion, c.insertion);
        EXPECT_EQ(p.rotationDeg, c.rotation);
        EXPECT_EQ(p.scale, c.scale);
        EXPECT_FALSE(p.on);
    }
}

TEST(DxfPlacementImport, InverseUndoesTheExportMapping)
{
    DxfPlacement p;
    p.on = true;
    p.base = {100, 200, 10};
    p.insertion = {1, 2, 3};
    p.rotationDeg = 30;
    p.scale = 2;
    const glm::dvec3 q{103, 204, 11};
    glm::dvec3 cad;
    p.apply(q, cad);
    DxfImport in;
    LineRecord l;
    l.a = cad;
    l.b = cad;
    in.lines.push_back(l);
    DxfImport::Insert ins;  // identity block placement at the CAD point
    ins.transform.m[3] = cad.x, ins.transform.m[7] = cad.y, ins.transform.m[11] = cad.z;
    in.inserts.push_back(ins);
    DxfImport::Text t;
    t.pos = cad;
    t.height = 2;
    t.xAxis = {std::cos(M_PI / 6), std::sin(M_PI / 6), 0};
    in.texts.push_back(t);
    in.applyPlacementInverse(p);
    EXPECT_NEAR(glm::length(in.lines[0].a - q), 0, 1e-9);
    // Translation sits at 3, 7 and 11, so the matrix is stored by rows and index 4 is the second
    // row's first column.
    const double* m = in.inserts[0].transform.m;
    EXPECT_NEAR(glm::length(glm::dvec3(m[3], m[7], m[11]) - q), 0, 1e-9);
    // The block's x axis turned back by 30 degrees and shrunk by the scale.
    EXPECT_NEAR(m[0], std::cos(M_PI / 6) / 2, 1e-12);
    EXPECT_NEAR(m[4], -std::sin(M_PI / 6) / 2, 1e-12);
    EXPECT_NEAR(m[10], 0.5, 1e-12);
    // Height is a length and halves from 2 to 1, while the text axis only turns and keeps its unit
    // length.
    EXPECT_NEAR(in.texts[0].height, 1, 1e-12);
    EXPECT_NEAR(glm::length(in.texts[0].xAxis - glm::dvec3(1, 0, 0)), 0, 1e-12);
}

}  // namespace
}  // namespace zelt
