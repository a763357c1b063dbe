// The town's blocks and lots, and the port yard and pitch outside the grid.
#include "synth/river/builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace zelt::synth::river {
namespace {

std::map<std::string, int> kindsAfterTheTown(double townDensity, Builder*& out, Scene& s)
{
    Params p;
    p.cell = 1;
    p.townDensity = townDensity;
    s.params = clampParams(p);
    out = new Builder(s, nullptr);
    Builder& b = *out;
    b.makeValleyAndWater();
    b.makeRoads();
    b.cutRoads();
    b.makeBridge();
    b.makeTownCentre();
    std::map<std::string, int> kinds;
    for (const Building& bd : s.buildings) ++kinds[bd.kind];
    return kinds;
}

TEST(RiverTown, BlocksFillWithLotsAndTheChurchAndTheOpenSitesComeLast)
{
    Scene s;
    Builder* b = nullptr;
    auto kinds = kindsAfterTheTown(1, b, s);
    EXPECT_GT(kinds["house"], 20);
    EXPECT_GT(kinds["commercial"], 3);
    EXPECT_LE(kinds["church"], 1);
    EXPECT_LE(kinds["school"], 1);
    if (kinds["church"] == 1) {
        int ridges = 0;
        for (const TruthLine& l : s.truthLines) ridges += l.layer == "ROOF_RIDGES_TRUTH";
        EXPECT_GT(ridges, 0);
    }
    for (const Building& bd : s.buildings) {
        if (bd.kind != "commercial") continue;
        // Commercial buildings: 12 to 22 m deep, a flat slab roof or a metal gable.
        const Wing& w = bd.wings.front();
        EXPECT_GE(2 * w.halfWidth, 12 - 1e-9);
        EXPECT_LE(2 * w.halfWidth, 22 + 1e-9);
        EXPECT_TRUE(w.roof == RoofKind::flat || w.roof == RoofKind::gable);
    }
    // A garden pool is a basin of water id 4 at least 3.6 m by 6.8 m.
    int pools = 0;
    for (std::uint8_t id : s.waterId) pools += id == 4;
    EXPECT_TRUE(pools == 0 || pools >= 20) << pools;
    delete b;

    Scene bare;
    kinds = kindsAfterTheTown(0, b, bare);
    EXPECT_TRUE(kinds.empty()) << "no town without density";
    for (const Yard& y : b->yards) EXPECT_EQ(y.kind, 2);  // only the port's goods yard
    EXPECT_LE(b->yards.size(), 1u);
    delete b;
}


// The valley with its roads cut, ready for the town; the town itself is left to the test.
std::unique_ptr<Builder> valleyWithStreets(Scene& s, double townDensity = 1, double cell = 1, std::uint32_t seed = 2026)
{
    Params p;
    p.cell = cell;
    p.seed = seed;
    p.townDensity = townDensity;
    s.params = clampParams(p);
    auto b = std::make_unique<Builder>(s, nullptr);
    b->makeValleyAndWater();
    b->makeRoads();
    b->cutRoads();
    b->makeBridge();
    return b;
}

Vec2 townPoint(const Builder& b, double s, double t) { return b.avenueStart + s * b.avenueDir + t * b.avenueNormal; }

TEST(RiverTown, ALotOnAStreetStaysEmptyByTheTownDensitysChance)
{
    Scene s;
    auto b = valleyWithStreets(s);
    ASSERT_FALSE(b->crossStations.empty());
    // A house lot on the street north of the avenue's first row, too narrow for a building (frontage 4 m): every
    // lot that passes the empty-lot draw makes its wall material and then stops, so the draw alone decides
    // whether the lot adds anything.
    const double sLow = b->crossStations[0] + 5.7, tLow = 62 + 5.7;
    const Vec2 onStreet = townPoint(*b, sLow, tLow), inland = townPoint(*b, sLow, tLow + 20);
    struct Case {
        double townDensity, emptyChance;
    };
    const Case cases[] = {{1, 0.07}, {0.5, 0.535}, {0.05, 0.9535}, {2, 0.03}, {0, 1}};
    const int trials = 20000;
    for (const Case& c : cases) {
        s.params.townDensity = c.townDensity;
        int reached = 0, empty = 0;
        for (int seed = 1; seed <= trials; ++seed) {
            b->rng = Rng(std::uint64_t(seed));
            Rng oneDraw = b->rng;
            oneDraw.uniform();
            const std::uint64_t before = b->rng.state;
            const std::size_t materials = s.materials.size(), buildings = s.buildings.size();
            bool attach = false;
            double setback = 0;
            b->buildTownLot(onStreet, b->avenueDir, b->avenueNormal, 4, 25, 0, attach, setback);
            ASSERT_EQ(s.buildings.size(), buildings) << "a 4 m frontage holds no building";
            if (b->rng.state == before) continue;
            ++reached;
            if (s.materials.size() == materials) {
                ++empty;
                EXPECT_EQ(b->rng.state, oneDraw.state) << "an empty lot takes the one draw and no more";
            }
        }
        ASSERT_EQ(reached, trials) << "every lot on the street reaches the draw";
        // Five standard errors of the binomial estimate; the seeds are fixed, so the count never changes.
        const double estimate = double(empty) / reached;
        const double bound = 5 * std::sqrt(c.emptyChance * (1 - c.emptyChance) / reached) + 1e-12;
        EXPECT_NEAR(estimate, c.emptyChance, bound) << "townDensity " << c.townDensity;
    }
    // A lot whose front does not meet an urban street takes no draw at all.
    s.params.townDensity = 1;
    const std::uint64_t before = b->rng.state;
    bool attach = false;
    double setback = 0;
    b->buildTownLot(inland, b->avenueDir, b->avenueNormal, 4, 25, 0, attach, setback);
    EXPECT_EQ(b->rng.state, before);
}


// The block (k, r) of the town grid that a building's first wing stands in: k = -1 before the first cross
// station, r = the street row south of it.
std::pair<int, int> blockOf(const Builder& b, const Building& bd)
{
    const Vec2 d = bd.wings.front().centre - b.avenueStart;
    const double s = dot(d, b.avenueDir), t = dot(d, b.avenueNormal);
    int k = -1;
    while (k + 1 < int(b.crossStations.size()) && b.crossStations[std::size_t(k + 1)] <= s) ++k;
    return {k, int(std::floor(t / 62))};
}

// Frontage lines of block (k, r) across the avenue, as the town lays them.
std::pair<double, double> frontageLines(const Builder& b, int k, int r)
{
    const double sA = b.crossStations[std::size_t(k)], sB = b.crossStations[std::size_t(k + 1)];
    const double LA = std::max({b.avenueSetback(0.5 * (sA + sB)), b.avenueSetback(sA), b.avenueSetback(sB)});
    return {62.0 * r + (r == 0 ? LA : 5.7), 62.0 * (r + 1) - (r + 1 == 0 ? LA : 5.7)};
}

// Something standing in the middle of block (k, r) makes the block's site fail but leaves room for lots.
void takeBlockMiddle(Builder& b, int k, int r)
{
    const double sM = 0.5 * (b.crossStations[std::size_t(k)] + b.crossStations[std::size_t(k + 1)]);
    b.stampFootprint(townPoint(b, sM, 62.0 * r + 31), 0, 1, 1, 2);
}

TEST(RiverTown, TheChurchAndTheSchoolTakeTheirBlocksOrLeaveThemToLots)
{
    using Setup = void (*)(Builder&);
    struct Case {
        const char* name;
        Setup setup;
        bool church, school;
    };
    const Case cases[] = {
        {"both sites clear", [](Builder&) {}, true, true},
        {"two cross streets", [](Builder& b) { b.crossStations.resize(2); }, false, false},
        {"three cross streets", [](Builder& b) { b.crossStations.resize(3); }, true, false},
        {"church site taken", [](Builder& b) { takeBlockMiddle(b, 1, 0); }, false, true},
        {"school site taken", [](Builder& b) { takeBlockMiddle(b, 2, 1); }, true, false},
        {"church block open to the avenue",
         [](Builder& b) {
             // The avenue's road test point of the block is no longer on a street.
             const double sM = 0.5 * (b.crossStations[1] + b.crossStations[2]);
             const Vec2 p = townPoint(b, sM, frontageLines(b, 1, 0).first - 2.4);
             b.roadClearance[b.scene.cellIndex(p.x, p.y)] = 10;
         },
         false, true},
        {"school block open to the north",
         [](Builder& b) {
             const double sM = 0.5 * (b.crossStations[2] + b.crossStations[3]);
             const Vec2 p = townPoint(b, sM, frontageLines(b, 2, 1).second + 2.4);
             b.roadClearance[b.scene.cellIndex(p.x, p.y)] = 10;
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        auto b = valleyWithStreets(s);
        ASSERT_GE(b->crossStations.size(), 4u);
        c.setup(*b);
        b->makeTownCentre();
        std::map<std::pair<int, int>, std::map<std::string, int>> blocks;
        int churches = 0, schools = 0;
        for (const Building& bd : s.buildings) {
            const auto block = blockOf(*b, bd);
            ++blocks[block][bd.kind];
            if (bd.kind == "church") {
                ++churches;
                EXPECT_EQ(block, std::make_pair(1, 0)) << "north of the avenue, second to third cross street";
            } else if (bd.kind == "school") {
                ++schools;
                EXPECT_EQ(block, std::make_pair(2, 1)) << "a row further north, third to fourth cross street";
            } else if (bd.kind == "commercial") {
                EXPECT_TRUE(block.first <= 1 && (block.second == 0 || block.second == -1))
                    << "commercial lot in block " << block.first << ", " << block.second;
            } else if (bd.kind == "house") {
                EXPECT_FALSE(block.first <= 1 && (block.second == 0 || block.second == -1))
                    << "house in the commercial block " << block.first << ", " << block.second;
            }
        }
        EXPECT_EQ(churches, c.church ? 1 : 0);
        EXPECT_EQ(schools, c.school ? 1 : 0);
        auto& churchBlock = blocks[{1, 0}];
        auto& schoolBlock = blocks[{2, 1}];
        if (c.church) {
            EXPECT_EQ(churchBlock.size(), 1u) << "the church's block gets no lots";
        } else {
            EXPECT_GT(churchBlock["commercial"], 0) << "without the church its block takes commercial lots";
        }
        if (c.school) {
            EXPECT_EQ(schoolBlock.size(), 1u) << "the school's block gets no lots";
        } else if (b->crossStations.size() > 2) {  // with two cross stations there is no such block
            EXPECT_GT(schoolBlock["house"], 0) << "without the school its block takes house lots";
            EXPECT_EQ(schoolBlock.count("commercial"), 0u);
        }
    }
}

// The default valley, built as the survey builds it, has its church and its school; so have other seeds' towns,
// whose streets, corner roundings and ground differ (seeds whose two blocks have streets on all four sides).
// The default valley as the survey builds it, built once for the tests that read it.
const Scene& defaultValley()
{
    static const Scene valley = [] {
        Scene s;
        s.params = clampParams(Params{});
        std::string error;
        EXPECT_TRUE(buildScene(s, nullptr, &error)) << error;
        return s;
    }();
    return valley;
}

TEST(RiverTown, TheDefaultValleyAndOtherSeedsHaveTheirChurchAndSchool)
{
    const Scene& valley = defaultValley();
    std::map<std::string, int> kinds;
    for (const Building& bd : valley.buildings) ++kinds[bd.kind];
    EXPECT_EQ(kinds["church"], 1);
    EXPECT_EQ(kinds["school"], 1);

    for (const std::uint32_t seed : {1u, 3u, 11u, 99u, 12345u}) {
        SCOPED_TRACE(seed);
        Scene s;
        auto b = valleyWithStreets(s, 1, 1, seed);
        ASSERT_GE(b->crossStations.size(), 4u);
        b->makeTownCentre();
        std::map<std::string, std::pair<int, int>> placed;
        for (const Building& bd : s.buildings)
            if (bd.kind == "church" || bd.kind == "school") {
                EXPECT_EQ(placed.count(bd.kind), 0u) << "a second " << bd.kind;
                placed[bd.kind] = blockOf(*b, bd);
            }
        EXPECT_EQ(placed["church"], std::make_pair(1, 0));
        EXPECT_EQ(placed["school"], std::make_pair(2, 1));
    }
}
// Even-odd rule over every ring, so a courtyard's hole counts as outside.
bool insideOutline(const std::vector<std::vector<Vec2>>& rings, Vec2 p)
{
    bool in = false;
    for (const auto& ring : rings)
        for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
            if ((ring[i].y > p.y) != (ring[j].y > p.y) &&
                p.x < ring[j].x + (p.y - ring[j].y) * (ring[i].x - ring[j].x) / (ring[i].y - ring[j].y))
                in = !in;
    return in;
}

// A garden's water tank (1.1 m square, on a 1.5 m square stand) stands behind its house: its stand lies outside
// every building's roof outline: its own house's eaves and lean-to, and every building put up after it.
TEST(RiverTown, GardenWaterTanksStandClearOfEveryRoof)
{
    const Scene& valley = defaultValley();
    constexpr int kTankKind = 26;
    int tanks = 0;
    const auto& tri = valley.triangles;
    for (std::size_t i = 0; i + 10 <= tri.size(); ++i) {
        if (valley.materials[tri[i].material].kind != kTankKind) continue;
        // A box is five quads, the top first: (p0, p1, p2) and (p0, p2, p3).
        const Vec2 p0{tri[i].a[0], tri[i].a[1]}, p1{tri[i].b[0], tri[i].b[1]}, p3{tri[i + 1].c[0], tri[i + 1].c[1]};
        const double side = length(p1 - p0);
        const std::size_t box = i;
        i += 9;
        if (std::abs(side - 1.1) > 0.01) continue;  // a roof tank on a flat roof (1.2 m)
        ++tanks;
        const Vec2 eu = (1 / side) * (p1 - p0), ev = (1 / length(p3 - p0)) * (p3 - p0);
        const Vec2 centre = 0.5 * (p1 + p3);
        for (double a = -0.75; a <= 0.75 + 1e-9; a += 0.125)
            for (double b = -0.75; b <= 0.75 + 1e-9; b += 0.125) {
                const Vec2 q = centre + a * eu + b * ev;
                for (const Building& bd : valley.buildings)
                    ASSERT_FALSE(insideOutline(bd.outline, q))
                        << "the stand of the tank at triangle " << box << " stands under " << bd.kind << " " << bd.id
                        << " at " << q.x << ", " << q.y;
            }
    }
    EXPECT_GT(tanks, 10) << "the default valley's houses have garden tanks";
}

}  // namespace
}  // namespace zelt::synth::river
