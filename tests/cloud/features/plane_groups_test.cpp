/*
 * Builds a synthetic scan of a small room and runs the feature steps over it: normals are
 * estimated, grouped by direction and offset, and fitted with quads, and the points left without a
 * group are searched for vertical or corner surfaces. The slow part runs once behind roomResult()
 * and several tests read it. Expected values come from the room's own dimensions and, for the
 * quads, also from an outside script. The image and refusal tests build small inputs by hand
 * instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <sstream>

#include "cloud/features/array_normals.h"
#include "cloud/features/complex_surfaces.h"
#include "cloud/features/normal_groups.h"
#include "cloud/features/plane_fit.h"
#include "cloud/outside_python.h"

namespace zelt {
namespace {

constexpr double kDeg = 180 / std::numbers::pi;

// A room of 6 x 4 x 3 m scanned from its middle: floor, ceiling and four walls (a doorway in the wall y = 0), a
// partition 1 m in front of the wall x = 0 facing the same way, a column and a box on the floor; 3 mm of noise
// along each surface's normal.
struct Room {
    std::vector<float> positions;
    double scanner[3] = {3, 2, 1.5};

    // Samples the rectangle o + a * u + b * v on a grid whose nodes are moved by up to 0.3 of a
    // step and clamped back to its sides. Only the noise leaves the plane, so u, v and normal must
    // have unit length for the sizes to hold.
    void patch(std::mt19937& rng, const double o[3], const double u[3], const double v[3], double lu, double lv,
               double step, const double normal[3], bool (*skip)(double, double) = nullptr)
    {
        std::normal_distribution<double> noise(0, 0.003);
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        // The 1e-9 keeps the last row and column when repeated additions overshoot slightly: 6 m
        // in steps of 0.025 gives 241 rows, not 240.
        for (double a = 0; a <= lu + 1e-9; a += step)
            for (double b = 0; b <= lv + 1e-9; b += step) {
                const double aa = std::clamp(a + jitter(rng) * step, 0.0, lu), bb = std::clamp(b + jitter(rng) * step, 0.0, lv);
                if (skip && skip(aa, bb)) continue;
                const double e = noise(rng);
                for (int k = 0; k < 3; ++k) positions.push_back(float(o[k] + aa * u[k] + bb * v[k] + e * normal[k]));
            }
    }

    Room()
    {
        std::mt19937 rng(11);
        const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0}, Z[3] = {0, 0, 1}, mX[3] = {-1, 0, 0}, mY[3] = {0, -1, 0},
                     mZ[3] = {0, 0, -1};
        const double s = 0.025;
        const double o0[3] = {0, 0, 0}, o1[3] = {0, 0, 3}, o2[3] = {6, 0, 0}, o3[3] = {0, 4, 0}, o4[3] = {1, 0.5, 0};
        patch(rng, o0, X, Y, 6, 4, s, Z);                      // floor
        patch(rng, o1, X, Y, 6, 4, s, mZ);                     // ceiling
        patch(rng, o0, Y, Z, 4, 3, s, X);                      // wall x = 0, facing +x
        patch(rng, o2, Y, Z, 4, 3, s, mX);                     // wall x = 6
        patch(rng, o0, X, Z, 6, 3, s, Y, [](double a, double b) { return a > 2 && a < 3 && b < 2; });  // doorway
        patch(rng, o3, X, Z, 6, 3, s, mY);                     // wall y = 4
        patch(rng, o4, Y, Z, 1.5, 2.0, s, X);                  // partition x = 1, facing +x
        // Column of radius 0.15 at (4.5, 2.8), clear of the floor and the ceiling.
        std::normal_distribution<double> noise(0, 0.003);
        for (double z = 0.5; z <= 2.5; z += s)
            for (double t = 0; t < 2 * std::numbers::pi; t += s / 0.15) {
                const double r = 0.15 + noise(rng);
                positions.insert(positions.end(), {float(4.5 + r * std::cos(t)), float(2.8 + r * std::sin(t)), float(z)});
            }
        // Box 0.6 m a side at (4.4..5.0, 0.4..1.0, 0.3..0.9), standing off the floor on a leg of nothing: its
        // three faces seen from the scanner (top, x = 4.4, y = 1.0) make a corner.
        const double top[3] = {4.4, 0.4, 0.9}, front[3] = {4.4, 0.4, 0.3}, side[3] = {4.4, 1.0, 0.3};
        patch(rng, top, X, Y, 0.6, 0.6, 0.015, Z);
        patch(rng, front, Y, Z, 0.6, 0.6, 0.015, mX);
        patch(rng, side, X, Z, 0.6, 0.6, 0.015, Y);
    }
    std::size_t count() const { return positions.size() / 3; }
};

// Points p of the plane satisfy normal . p = offset, with the normal turned to the scanner's side.
// The ceiling z = 3 looking down therefore has offset -3.
struct TruthPlane {
    const char* name;
    double normal[3];
    double offset;
};
const TruthPlane kTruth[] = {{"floor", {0, 0, 1}, 0},       {"ceiling", {0, 0, -1}, -3}, {"wall x0", {1, 0, 0}, 0},
                             {"wall x6", {-1, 0, 0}, -6},   {"wall y0", {0, 1, 0}, 0},  {"wall y4", {0, -1, 0}, -4},
                             {"partition", {1, 0, 0}, 1}};

// The truth plane a group lies on, or -1.
int truthOf(const FlatGroup& g)
{
    for (int t = 0; t < 7; ++t) {
        const TruthPlane& p = kTruth[t];
        const double dot = g.direction[0] * p.normal[0] + g.direction[1] * p.normal[1] + g.direction[2] * p.normal[2];
        // The signed dot product keeps the floor apart from the ceiling and allows about 8 degrees
        // of tilt. The wall x = 0 and the partition pass it alike, so only the offset, 0 against
        // 1, tells them apart.
        if (dot > 0.99 && std::fabs(g.offset - p.offset) < 0.05) return t;
    }
    return -1;
}

struct RoomResult {
    Room room;
    std::vector<float> normals;
    std::vector<std::uint8_t> labels;
    std::vector<FlatGroup> groups;
    int directions = 0;
    // Grouping reads the normals, so the order of the two calls is fixed. EXPECT is used because a
    // failing ASSERT returns from the function in a way a constructor does not allow.
    RoomResult()
    {
        // The truth normals point to the scanner's side, so a group whose normals came out
        // reversed would match no truth plane.
        EXPECT_TRUE(estimateArrayNormals(room.positions, 12, true, room.scanner, normals, nullptr, nullptr));
        // One percent of the points is about 1,850 here. That lies between a box face with 41 x 41
        // = 1,681 points and the partition with 61 x 81 = 4,941, and the ComplexSurfaces test
        // needs the box to stay ungrouped.
        EXPECT_TRUE(growNormalGroups(room.positions, normals, 10, 0.05f, std::max<std::uint64_t>(50, room.count() / 100),
                                     250, labels, groups, nullptr, nullptr, &directions));
    }
};

const RoomResult& roomResult()
{
    // Built on the first call and shared from then on, so a failure in the constructor shows up in
    // whichever test happens to call first.
    static const RoomResult result;
    return result;
}

TEST(FlatGroups, TheRoomsPlanesBecomeGroupsWithTheirDirections)
{
    const RoomResult& r = roomResult();
    int found[7];
    std::fill(found, found + 7, -1);
    for (std::size_t g = 0; g < r.groups.size(); ++g) {
        const int t = truthOf(r.groups[g]);
        if (t >= 0 && found[t] < 0) found[t] = int(g);
    }
    for (int t = 0; t < 7; ++t) ASSERT_GE(found[t], 0) << kTruth[t].name;
    EXPECT_NE(r.groups[std::size_t(found[0])].directionIndex, r.groups[std::size_t(found[1])].directionIndex);
    // Parallel planes facing the same way share one direction and differ by offset only, so the
    // wall x = 0 and the partition carry the same directionIndex, while floor and ceiling do not.
    EXPECT_EQ(r.groups[std::size_t(found[2])].directionIndex, r.groups[std::size_t(found[6])].directionIndex);
    for (std::size_t g = 1; g < r.groups.size(); ++g) EXPECT_GE(r.groups[g - 1].pointCount, r.groups[g].pointCount);
    for (std::uint8_t l : r.labels) ASSERT_TRUE(l == kGroupNone || l < r.groups.size());
}

TEST(FlatGroups, CubeBinsAndNormalsWithoutADirection)
{
    // The first two results differ by 324 = 18 * 18, one cube face of bins, so these opposite
    // normals land on different faces. A normal without a direction gives -1.
    EXPECT_EQ(normalBin(0, 0, 1, 18), 1467);
    EXPECT_EQ(normalBin(0, 0, -1, 18), 1791);
    EXPECT_EQ(normalBin(0, 0, 0, 18), -1);
    EXPECT_EQ(normalBin(NAN, 0, 1, 18), -1);
    EXPECT_EQ(normalBin(INFINITY, 0, 0, 18), -1);
    // Zero and NaN normals join no group.
    std::vector<float> pos, nrm;
    for (int i = 0; i < 400; ++i) {
        pos.insert(pos.end(), {float(i % 20) * 0.1f, float(i / 20) * 0.1f, 0});
        const float z = i == 7 ? 0.0f : (i == 8 ? NAN : 1.0f);
        nrm.insert(nrm.end(), {0, 0, z});
    }
    std::vector<std::uint8_t> labels;
    std::vector<FlatGroup> groups;
    ASSERT_TRUE(growNormalGroups(pos, nrm, 10, 0.05f, 50, 250, labels, groups, nullptr, nullptr, nullptr));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].pointCount, 398u);
    EXPECT_EQ(labels[7], kGroupNone);
    EXPECT_EQ(labels[8], kGroupNone);
    std::string err;
    EXPECT_FALSE(growNormalGroups({}, {}, 10, 0.05f, 50, 250, labels, groups, nullptr, &err, nullptr));
    EXPECT_EQ(err, "no points to group");
}

TEST(PlaneFit, WallsAgreeWithTheTruthOpen3dAndShapely)
{
    const RoomResult& r = roomResult();
    std::vector<FittedPlane> planes;
    std::string err;
    ASSERT_TRUE(fitGroupQuads(r.room.positions, r.labels, r.groups, 1.0f, 0.05f, planes, nullptr, &err)) << err;
    std::ostringstream blocks;
    blocks.precision(9);
    std::vector<const FittedPlane*> checked;
    for (const FittedPlane& p : planes) {
        const int t = truthOf(r.groups[std::size_t(p.groupIndex)]);
        if (t < 0) continue;
        const TruthPlane& truth = kTruth[t];
        const double dot = p.normal[0] * truth.normal[0] + p.normal[1] * truth.normal[1] + p.normal[2] * truth.normal[2];
        EXPECT_LT(std::acos(std::min(1.0, dot)) * kDeg, 0.5) << truth.name;
        EXPECT_NEAR(p.planeOffset, truth.offset, 0.005) << truth.name;
        std::ostringstream block;
        block.precision(9);
        for (std::size_t i = 0; i < r.labels.size(); ++i)
            if (r.labels[i] == p.groupIndex)
                block << r.room.positions[i * 3] << ' ' << r.room.positions[i * 3 + 1] << ' ' << r.room.positions[i * 3 + 2] << '\n';
        // A block is a header with point count and normal, then one line for each point of the
        // group. Blocks must follow the order of checked, because the answers are read back by
        // position.
        blocks << p.memberCount << ' ' << p.normal[0] << ' ' << p.normal[1] << ' ' << p.normal[2] << '\n' << block.str();
        checked.push_back(&p);
    }
    ASSERT_GE(checked.size(), 7u);
    std::string output;
    ZELT_RUN_OUTSIDE("plane_checks.py", (std::vector<std::string>{"0.05"}), blocks.str(), output, "Open3D or shapely");
    std::istringstream in(output);
    for (const FittedPlane* p : checked) {
        double n[3], c[12];
        ASSERT_TRUE(in >> n[0] >> n[1] >> n[2]);
        for (double& v : c) ASSERT_TRUE(in >> v);
        // A plane fitted outside may have its normal on either side, so the sign is ignored here;
        // it was already checked against the truth above.
        const double dot = std::fabs(n[0] * p->normal[0] + n[1] * p->normal[1] + n[2] * p->normal[2]);
        EXPECT_LT(std::acos(std::min(1.0, dot)) * kDeg, 0.5) << "group " << p->groupIndex;
        for (double a : {0.0, 1.0})
            for (double b : {0.0, 1.0}) {
                double corner[3], nearest = 1e9;
                for (int k = 0; k < 3; ++k) corner[k] = p->origin[k] + a * p->sizeU * p->axisU[k] + b * p->sizeV * p->axisV[k];
                // The outside rectangle may start at another corner or run the other way round, so
                // each corner is held against the nearest of the four, within 1 mm.
                for (int j = 0; j < 4; ++j)
                    nearest = std::min(nearest, std::hypot(corner[0] - c[j * 3], corner[1] - c[j * 3 + 1], corner[2] - c[j * 3 + 2]));
                EXPECT_LT(nearest, 0.001) << "group " << p->groupIndex << " corner " << a << " " << b;
            }
    }
}

TEST(PlaneFit, RefusalsAndCancel)
{
    std::vector<FittedPlane> planes;
    std::string err;
    EXPECT_FALSE(fitPlaneGroups({}, {}, {}, 0.98f, 0.05f, 0.03f, 0.01f, 65536, planes, nullptr, &err));
    EXPECT_EQ(err, "no groups to fit");
    // A group on one line: the fit works, its hull has no area.
    std::vector<float> line;
    for (int i = 0; i < 50; ++i) line.insert(line.end(), {i * 0.1f, 0, 0});
    FlatGroup g;
    g.direction[2] = 1;
    EXPECT_FALSE(fitPlaneGroups(line, std::vector<std::uint8_t>(50, 0), {g}, 0.98f, 0.05f, 0.03f, 0.01f, 65536, planes,
                                nullptr, &err));
    EXPECT_EQ(err, "no group could be fitted");
    CancelProgress control;
    control.cancel = true;
    EXPECT_FALSE(fitPlaneGroups(roomResult().room.positions, roomResult().labels, roomResult().groups, 0.98f, 0.05f,
                                0.03f, 0.01f, 65536, planes, &control, &err));
    EXPECT_EQ(err, "cancelled");
}

// A quad in the plane z = 0 with its sides along x and y. The origin keeps its default, and the
// image tests count pixels from (0, 0).
FittedPlane flatQuad(float sizeU, float sizeV)
{
    FittedPlane p;
    p.normal[2] = 1;
    p.axisU[0] = 1;
    p.axisV[1] = 1;
    p.sizeU = sizeU;
    p.sizeV = sizeV;
    return p;
}

TEST(PlaneImages, TheBudgetMakesAllImagesCoarserTogether)
{
    std::vector<FittedPlane> one{flatQuad(100, 1)};
    sizePlaneImages(one, 0.01f, 1.0);
    // At 0.01 a pixel the long side would take 10,000 pixels. It is held to 4096, so a pixel
    // becomes 100 / 4096 = 0.0244 and the short side needs 40.96, rounded up to 41.
    EXPECT_EQ(one[0].pixelsU, 4096);
    EXPECT_EQ(one[0].pixelsV, 41);
    std::vector<FittedPlane> ten(10, flatQuad(100, 1));
    ASSERT_TRUE(drawPlaneImages({}, ten, 0.03f, 0.01f, 65536, nullptr, nullptr));
    for (const FittedPlane& p : ten) {
        // At 4096 x 41 each, ten images would take 1,679,360 pixels against a budget of 65,536, so
        // they all get one coarser pixel. Drawing also resizes the quad to whole pixels, hence
        // sizeV is no longer 1.
        EXPECT_EQ(p.pixelsU, 802);
        EXPECT_EQ(p.pixelsV, 9);
        EXPECT_FLOAT_EQ(p.sizeV, 9 * p.pixel);
    }
}

TEST(PlaneImages, PixelsShowTheFarthestPointOfTheBand)
{
    std::vector<FittedPlane> planes{flatQuad(1, 1)};
    const float band = 0.03f, pixel = 0.0078125f;  // 128 pixels a side, exactly
    // On the plane; at the band; both in one pixel (red wins); beyond the band; on the far edge (a = 128).
    const std::vector<float> pts = {0.1f, 0.1f, 0,     0.2f, 0.2f, band, 0.3f, 0.3f, 0,
                                    0.3f, 0.3f, -band, 0.4f, 0.4f, 0.04f, 1.0f, 0.5f, 0};
    ASSERT_TRUE(drawPlaneImages(pts, planes, band, pixel, 65536, nullptr, nullptr));
    const FittedPlane& p = planes[0];
    ASSERT_EQ(p.pixelsU, 128);
    // Four bytes a pixel, with rows along y from y = 0. For 0.1 / 0.0078125 = 12.8 both indices
    // are 12, so the pixel starts at byte (12 * 128 + 12) * 4 = 6192. Coordinates must lie below
    // 1.
    auto pixelAt = [&](float x, float y) {
        const std::uint8_t* px = &p.image[std::size_t(int(y / pixel) * p.pixelsU + int(x / pixel)) * 4];
        return std::array<int, 4>{px[0], px[1], px[2], px[3]};
    };
    EXPECT_EQ(pixelAt(0.1f, 0.1f), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(0.2f, 0.2f), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(0.3f, 0.3f), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(0.4f, 0.4f)[3], 0);
    // The points at 0.1, 0.2 and 0.3 account for one pixel each. The one at x = 1 falls on column
    // 128 while the last is 127, so it adds nothing.
    EXPECT_EQ(p.filledPixels, 3);
    CancelProgress control;
    control.cancel = true;
    std::string err;
    EXPECT_FALSE(drawPlaneImages(pts, planes, band, pixel, 65536, &control, &err));
    EXPECT_EQ(err, "cancelled");
}

TEST(PlaneImages, AFlatPlaneOfTenKilometresKeepsItsVoxelIndexSmall)
{
    // One plane over 10 x 10 km: a voxel chosen from the box's volume alone would need billions of voxels.
    std::vector<FittedPlane> planes{flatQuad(10000, 10000)};
    const std::vector<float> pts = {5000.0f, 5000.0f, 0.0f, 9999.0f, 1.0f, 0.00005f};
    ASSERT_TRUE(drawPlaneImages(pts, planes, 0.0001f, 0.001f, kGeoFeaturesPixelBudget, nullptr, nullptr));
    EXPECT_EQ(planes[0].filledPixels, 2);
}

TEST(ComplexSurfaces, TheColumnIsVerticalAndTheBoxACorner)
{
    const RoomResult& r = roomResult();
    std::vector<float> pos, nrm;
    for (std::size_t i = 0; i < r.labels.size(); ++i) {
        if (r.labels[i] != kGroupNone) continue;
        pos.insert(pos.end(), r.room.positions.begin() + std::ptrdiff_t(i * 3), r.room.positions.begin() + std::ptrdiff_t(i * 3 + 3));
        nrm.insert(nrm.end(), r.normals.begin() + std::ptrdiff_t(i * 3), r.normals.begin() + std::ptrdiff_t(i * 3 + 3));
    }
    std::vector<std::uint8_t> labels;
    std::vector<ComplexSurface> surfaces;
    ASSERT_TRUE(findComplexSurfaces(pos, nrm, 0.1f, 100, 0.1f, 250, labels, surfaces, nullptr, nullptr));
    // The surface whose centroid lies nearest (the room's creases make patches whose boxes span the room).
    auto surfaceAt = [&](float x, float y, float z) -> const ComplexSurface* {
        const ComplexSurface* best = nullptr;
        // Doubles as the search radius: with no centroid within 0.3 m the result is null, which
        // the ASSERT_NE calls below catch before it is dereferenced.
        float bestD = 0.3f;
        for (const ComplexSurface& s : surfaces) {
            const float d = std::hypot(s.centroid[0] - x, s.centroid[1] - y, s.centroid[2] - z);
            if (d < bestD) bestD = d, best = &s;
        }
        return best;
    };
    const ComplexSurface* column = surfaceAt(4.5f, 2.8f, 1.5f);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->kind, Vertical);
    // Unit normals spread evenly round a vertical axis have a mean squared component of 0.5 along
    // each of two horizontal directions and 0 along the axis, hence the 0.5.
    EXPECT_NEAR(column->eigenvalues[0], 0.5, 0.1);
    EXPECT_GT(std::fabs(column->axis[2]), 0.95f);
    // Aimed at the middle of the box. With only three faces sampled, the centroid is near (4.6,
    // 0.8, 0.7), about 0.17 m away and inside the search radius.
    const ComplexSurface* box = surfaceAt(4.7f, 0.7f, 0.6f);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->kind, CornerOrObject);
    EXPECT_STREQ(complexKindName(box->kind), "corner / object");
}

TEST(ComplexSurfaces, VoxelsJoinByCornersAndKeysCountFromTheCandidates)
{
    // Two 3-voxel-thick blocks of a corner far from the coordinates' origin (20 km), touching at one voxel corner.
    auto corner = [](float ox, float oy, std::vector<float>& pos, std::vector<float>& nrm) {
        // Face f is perpendicular to axis f and holds 10 x 10 points 0.01 apart. At these
        // coordinates neighbouring floats are about 0.002 apart, so the spacing comes out slightly
        // uneven.
        for (int f = 0; f < 3; ++f)
            for (int a = 0; a < 10; ++a)
                for (int b = 0; b < 10; ++b) {
                    float p[3] = {ox, oy, 0}, n[3] = {0, 0, 0};
                    p[(f + 1) % 3] += a * 0.01f;
                    p[(f + 2) % 3] += b * 0.01f;
                    n[f] = 1;
                    pos.insert(pos.end(), p, p + 3);
                    nrm.insert(nrm.end(), n, n + 3);
                }
    };
    std::vector<float> pos, nrm;
    corner(20000.0f, 30000.0f, pos, nrm);
    std::vector<std::uint8_t> labels;
    std::vector<ComplexSurface> surfaces;
    std::uint64_t outside = 9;
    ASSERT_TRUE(findComplexSurfaces(pos, nrm, 0.05f, 10, 0.1f, 250, labels, surfaces, nullptr, nullptr, &outside));
    EXPECT_EQ(outside, 0u);
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_EQ(surfaces[0].kind, CornerOrObject);
    std::string err;
    EXPECT_FALSE(findComplexSurfaces({}, {}, 0.05f, 10, 0.1f, 250, labels, surfaces, nullptr, &err));
    EXPECT_EQ(err, "no candidate points");
}

}  // namespace
}  // namespace zelt
