// The drawing's lines in the headset, checked against their source line records: tube radius and corners, the
// dash pieces cut by the section slabs, hatch tubes, the tube budget, selection colour and hidden segments,
// and the two-way exchange of the line selection with the desktop.
#include "render/line_geometry.h"
#include "render/section_slab.h"
#include "scene/vr_shared.h"
#include "vr/drawing_lines.h"
#include "vr/geometry_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace zelt {
namespace {

LineRecord record(glm::dvec3 a, glm::dvec3 b, std::uint8_t dash = 0, float dashLength = 0)
{
    LineRecord r;
    r.a = a, r.b = b;
    r.colour = {200, 100, 50, 255};
    std::strcpy(r.layer, "L");
    r.ownColour = 1;
    r.dashStyle = dash;
    r.dashLength = dashLength;
    return r;
}

float distanceToLine(const VrVertex& v, const glm::vec3& a, const glm::vec3& b)
{
    const glm::vec3 d = glm::normalize(b - a), p(v.x, v.y, v.z);
    return glm::length((p - a) - d * glm::dot(p - a, d));
}

TEST(VrDrawingLines, EveryTubeLiesAtTheRadiusAndThinLinesHoldTheDashPiecesInsideTheSlabs)
{
    const std::vector<LineRecord> records = {record({100, 200, 5}, {104, 200, 5}, 1, 0.5f),
                                             record({100, 201, 5}, {100, 201, 9})};
    const std::vector<ClipSlab> slabs = {ClipSlab{{0, 0, 1}, 6.0f, 0.5f}};  // z 6.5 .. 7.5 relative... of origin
    for (float thickness : {0.2f, 1.0f, 4.0f}) {
        for (bool sliced : {false, true}) {
            VrLineInputs in;
            in.records = &records;
            in.origin[0] = 100, in.origin[1] = 200, in.origin[2] = 0;
            in.radius = lineTubeRadius(thickness);
            if (sliced) in.slabs = &slabs;
            std::vector<VrVertex> tubes, thin;
            buildLineGeometry(in, tubes, thin);
            ASSERT_EQ(tubes.size() % 48, 0u);
            ASSERT_EQ(tubes.size() / 48, thin.size() / 2) << "one tube per thin piece";
            EXPECT_NEAR(in.radius, std::max(0.0015f * thickness, 0.001f), 1e-9f);
            // The pieces the records should give: their dash intervals, cut by the slabs.
            std::vector<std::pair<glm::vec3, glm::vec3>> want;
            for (const LineRecord& r : records) {
                const glm::vec3 a = toCloudRelative(in.origin, r.a), b = toCloudRelative(in.origin, r.b);
                std::vector<std::pair<double, double>> dashes;
                dashPieces(r, dashes, 400);
                for (auto [t0, t1] : dashes) {
                    const glm::vec3 p0 = a + (b - a) * float(t0), p1 = a + (b - a) * float(t1);
                    if (!sliced) {
                        want.emplace_back(p0, p1);
                        continue;
                    }
                    std::vector<std::pair<float, float>> parts;
                    clipSegmentToSlabs(slabs, p0, p1, parts);
                    for (auto [u0, u1] : parts) want.emplace_back(p0 + (p1 - p0) * u0, p0 + (p1 - p0) * u1);
                }
            }
            ASSERT_EQ(thin.size(), want.size() * 2);
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_NEAR(glm::length(glm::vec3(thin[2 * i].x, thin[2 * i].y, thin[2 * i].z) - want[i].first), 0, 1e-5f);
                EXPECT_NEAR(glm::length(glm::vec3(thin[2 * i + 1].x, thin[2 * i + 1].y, thin[2 * i + 1].z) - want[i].second),
                            0, 1e-5f);
                for (std::size_t k = 0; k < 48; ++k)
                    EXPECT_NEAR(distanceToLine(tubes[48 * i + k], want[i].first, want[i].second), in.radius, 1e-6f);
            }
            EXPECT_EQ(thin[0].r, 200);
            EXPECT_EQ(tubes[0].a, 255) << "tubes are opaque";
        }
    }
}

TEST(VrDrawingLines, SelectionHiddenSegmentsHatchesAndTheBudget)
{
    std::vector<LineRecord> records = {record({0, 0, 0}, {1, 0, 0}), record({0, 1, 0}, {1, 1, 0})};
    records[1].construction = 1;
    std::vector<std::int32_t> none, second = {1, 7, -2};
    VrLineInputs in;
    in.records = &records;
    in.selection = &none;
    std::vector<VrVertex> tubes, thin;
    buildLineGeometry(in, tubes, thin);
    EXPECT_EQ(tubes.size(), 48u) << "a hidden segment is not drawn";
    in.selection = &second;
    buildLineGeometry(in, tubes, thin);
    ASSERT_EQ(tubes.size(), 96u) << "until it is selected";
    EXPECT_EQ(tubes[48].r, 0);
    EXPECT_EQ(tubes[48].g, 230);
    EXPECT_EQ(tubes[48].b, 255);

    VrLineInputs hatch;
    hatch.showLines = false;
    hatch.records = &records;
    hatch.radius = 0.01f;
    hatch.hatchSegments = {{{0, 0, 0}, {0, 2, 0}}};
    hatch.hatchColours = {{9, 9, 9, 255}};
    buildLineGeometry(hatch, tubes, thin);
    ASSERT_EQ(tubes.size(), 48u) << "only the hatch line";
    EXPECT_TRUE(thin.empty()) << "hatch lines get no thin copy";
    EXPECT_NEAR(distanceToLine(tubes[0], {0, 0, 0}, {0, 2, 0}), 0.006f, 1e-6f);

    std::vector<LineRecord> many(6000, record({0, 0, 0}, {1, 0, 0}));
    VrLineInputs full;
    full.records = &many;
    buildLineGeometry(full, tubes, thin);
    EXPECT_EQ(tubes.size(), 5461u * 48u);
    EXPECT_EQ(thin.size(), 5461u * 2u) << "a piece without room for its tube gets no thin line either";
}

TEST(VrDrawingLines, SelectionHashFollowsOrderAndCount)
{
    EXPECT_EQ(lineSelectionHash({}), 0u);
    EXPECT_EQ(lineSelectionHash({4}), 5u + 1000003u);
    EXPECT_NE(lineSelectionHash({1, 2}), lineSelectionHash({2, 1}));
}

TEST(VrLineSelection, ADesktopChangeWithoutAnEditComesInAndIsNotReverted)
{
    VrShared shared;
    {
        std::lock_guard lock(shared.stateMutex);
        shared.lines.resize(5);
    }
    VrSession s;
    s.shared = &shared;
    s.vrLineSel = {1};
    shared.editCounter.store(0);
    exchangeLineSelection(s);
    EXPECT_EQ(shared.selectedLines, (std::vector<std::int32_t>{1})) << "a pick in the headset goes out";
    {
        std::lock_guard lock(shared.editMutex);
        shared.selectedLines = {3, 9};  // a desktop writer that leaves the edit counter alone
    }
    exchangeLineSelection(s);
    EXPECT_EQ(s.vrLineSel, (std::vector<std::int32_t>{3})) << "out-of-range indices are dropped";
    EXPECT_EQ(shared.vrSelectedLineCount.load(), 1);
    exchangeLineSelection(s);
    EXPECT_EQ(shared.selectedLines, (std::vector<std::int32_t>{3}));
    s.vrLineSel = {0, 4};
    exchangeLineSelection(s);
    EXPECT_EQ(shared.selectedLines, (std::vector<std::int32_t>{0, 4}));
    {
        std::lock_guard lock(shared.stateMutex);
        shared.lines.resize(2);  // an undo left fewer lines
    }
    shared.editCounter.fetch_add(1);
    exchangeLineSelection(s);
    EXPECT_EQ(s.vrLineSel, (std::vector<std::int32_t>{0}));
}

}  // namespace
}  // namespace zelt
