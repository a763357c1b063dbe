// Vehicles, boats, fences and cattle: their presence spans, their draws and where they may stand.
#include "synth/river/builder.h"
#include "synth/river/flight_plan.h"
#include "synth/river/land_use.h"
#include "synth/river/survey.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace zelt::synth::river {
namespace {

TEST(RiverVehicles, PresenceSpansAndBoatsOnlyOnWater)
{
    Scene s;
    s.params = clampParams(Params{});
    Builder b(s, nullptr);
    for (int k = 0; k < 200; ++k) {
        // Copying the generator allows a replay of the same draws, which shows both the values and
        // how many draws were used.
        const Rng before = b.rng;
        float from = 0, until = 0;
        b.pickPresence(from, until);
        Rng probe = before;
        // A first draw of 0.35 or more means present throughout; a smaller one costs two further
        // draws.
        const bool always = probe.uniform() >= 0.35;
        if (always) {
            EXPECT_EQ(from, -1e30f);
            EXPECT_EQ(until, 1e30f);
            EXPECT_EQ(b.rng.state, probe.state);  // one draw
        } else {
            probe.uniform();
            probe.uniform();
            EXPECT_EQ(b.rng.state, probe.state);  // three draws
            // Exactly one end stays open: the object is there from the start and leaves, or
            // arrives and stays to the end.
            EXPECT_TRUE((from == -1e30f) != (until == 1e30f));
        }
    }
    // A boat over dry ground makes nothing and draws nothing.
    b.siteLength = s.siteLength = b.siteWidth = s.siteWidth = 50;
    // The size fields exist in both builder and scene, and this hand-made site skips the frame
    // step, so both copies must be set. 51 nodes at 1 m span the 50 m.
    b.nx = s.nx = b.ny = s.ny = 51;
    b.cell = s.cell = 1;
    s.ground.assign(51u * 51u, 5);
    s.waterBase.assign(51u * 51u, 0);
    s.waterId.assign(51u * 51u, 0);
    // A refused boat must leave the generator untouched, or all later draws would shift.
    const std::uint64_t state = b.rng.state;
    b.addBoat({25, 25}, 0, 3, 1, true, true);
    EXPECT_EQ(b.rng.state, state);
    EXPECT_TRUE(s.triangles.empty());
    // One wet node under the boat's centre is enough: level 6 over ground 5 gives 1 m of water.
    s.waterId[s.node(25, 25)] = 1;
    s.waterBase[s.node(25, 25)] = 6;
    b.addBoat({25, 25}, 0, 3, 1, true, false);
    EXPECT_EQ(s.triangles.size(), 20u);
    EXPECT_EQ(s.materials.back().kind, 39);
    // The span is 0.496 to 0.504, the 0.008 width of a moving vehicle. A truck counts as one
    // vehicle but adds two materials, which must share the span or cab and cargo would appear at
    // different times.
    b.addVehicle({20, 20}, 0, 0.5f - 0.004f, 0.5f + 0.004f, 2);
    EXPECT_EQ(b.vehicles, 1);
    ASSERT_EQ(s.materials.size(), 3u);  // the boat, the truck's cab and its cargo box
    EXPECT_NEAR(s.materials[1].presentUntil - s.materials[1].presentFrom, 0.008, 1e-6);
    EXPECT_EQ(s.materials[2].r, 214);
    EXPECT_EQ(s.materials[2].presentFrom, s.materials[1].presentFrom);
}

TEST(RiverVehicles, TheWholeValleyHasVehiclesCattleAndFences)
{
    for (double town : {1.0, 0.0}) {
        Params p;
        p.cell = 1;
        p.townDensity = town;
        Scene s;
        s.params = clampParams(p);
        std::string error;
        ASSERT_TRUE(buildScene(s, nullptr, &error)) << error;
        int moving = 0, cows = 0, posts = 0;
        for (const Material& m : s.materials) {
            // A span open at one end is about 1e30 wide, so the width alone tells moving vehicles
            // from the rest.
            if (m.kind == 31 && std::abs((m.presentUntil - m.presentFrom) - 0.008f) < 1e-5f) ++moving;
            if (m.kind == 38) ++cows;
            // This counts materials, not posts: exactly one is expected, however many triangles
            // refer to it.
            if (m.kind == 41 && m.r == 120) ++posts;
        }
        EXPECT_GT(moving, 0) << town;
        EXPECT_GT(cows, 0) << town;
        EXPECT_EQ(posts, 1);
        // The leading space matters: without it "10 vehicles" would match "0 vehicles".
        EXPECT_EQ(s.summary.find(" 0 vehicles"), std::string::npos) << s.summary;
        EXPECT_EQ(s.summary.find(" 0 cattle"), std::string::npos) << s.summary;
        EXPECT_EQ(s.summary.find(" 0 poles"), std::string::npos) << s.summary;
    }
}


// A moving vehicle in the flown cloud: the GPS time of every return from it, turned back into normalised survey
// time through the strip it belongs to, lies within its 0.008 span; outside the span its spot shows the road.
TEST(RiverVehicles, AMovingVehicleIsFlownOnlyWithinItsSpan)
{
    Params p;  // the small site flown once
    p.siteLength = 400;
    p.siteWidth = 300;
    p.missions = 1;
    p.pulseRate = 8000;
    Scene s;
    s.params = clampParams(p);
    std::string error;
    ASSERT_TRUE(buildScene(s, nullptr, &error)) << error;

    // A triangle seen from above. The three cross products share a sign when the point is inside,
    // and accepting both signs makes the winding irrelevant. An upright side collapses to a line,
    // where the products sum to zero, so just points on that line pass.
    struct Flat {
        double ax, ay, bx, by, cx, cy;
        bool covers(double x, double y) const
        {
            const double d1 = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
            const double d2 = (cx - bx) * (y - by) - (cy - by) * (x - bx);
            const double d3 = (ax - cx) * (y - cy) - (ay - cy) * (x - cx);
            return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
        }
    };
    // The bounds start inverted, so the first corner sets them all. The two counters record
    // returns from the vehicle itself and returns from its spot while it is away.
    struct Vehicle {
        float from = 0, until = 0;
        double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30, bottom = 1e30;
        std::vector<Flat> plan;
        int onIt = 0, roadOutside = 0;
    };
    // Maps a material index to its vehicle, with -1 for all other materials, so triangles can be
    // sorted with one lookup.
    std::vector<int> vehicleOf(s.materials.size(), -1);
    std::vector<Vehicle> vehicles;
    for (std::size_t m = 0; m < s.materials.size(); ++m) {
        const Material& mat = s.materials[m];
        if (std::abs((mat.presentUntil - mat.presentFrom) - 0.008f) > 1e-5f) continue;
        // A truck's cargo box shares its cab's span and comes right after it.
        if (!vehicles.empty() && vehicles.back().from == mat.presentFrom && vehicles.back().until == mat.presentUntil) {
            vehicleOf[m] = int(vehicles.size()) - 1;
            continue;
        }
        vehicleOf[m] = int(vehicles.size());
        Vehicle v;
        v.from = mat.presentFrom;
        v.until = mat.presentUntil;
        vehicles.push_back(v);
    }
    ASSERT_FALSE(vehicles.empty()) << "the small site has moving vehicles";
    for (const Triangle& t : s.triangles) {
        const int v = vehicleOf[t.material];
        if (v < 0) continue;
        Vehicle& V = vehicles[std::size_t(v)];
        V.plan.push_back({t.a[0], t.a[1], t.b[0], t.b[1], t.c[0], t.c[1]});
        for (const auto* q : {&t.a, &t.b, &t.c}) {
            V.x0 = std::min(V.x0, double((*q)[0])), V.x1 = std::max(V.x1, double((*q)[0]));
            V.y0 = std::min(V.y0, double((*q)[1])), V.y1 = std::max(V.y1, double((*q)[1]));
            V.bottom = std::min(V.bottom, double((*q)[2]));
        }
    }

    test::TempDir dir;
    const std::string path = (dir / "moving.las").string();
    std::string summary;
    // The writer receives the parameters, not the scene, so s describes the flown site because
    // equal parameters build equal scenes.
    ASSERT_TRUE(writeRiverSurvey(path, p, nullptr, &summary, &error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::string las((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second argument supplies just the type to read; its value is overwritten. memcpy is
    // needed because records of 34 bytes leave their fields unaligned.
    auto at = [&](std::size_t offset, auto value) {
        std::memcpy(&value, las.data() + offset, sizeof value);
        return value;
    };
    const std::uint32_t n = at(107, std::uint32_t(0));
    // The LAS header takes 227 bytes and a point record 34, so the exact size shows that the
    // points start right after the header and nothing follows them.
    ASSERT_EQ(las.size(), 227u + 34u * std::size_t(n));

    std::vector<Strip> strips;
    double lineSeconds = 0;
    // Planning again from the clamped parameters gives the strips that the point source ids refer
    // to, and the total line time.
    planStrips(s.params, s.siteLength, s.siteWidth, strips, &lineSeconds);
    ASSERT_GT(lineSeconds, 0);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t o = 227 + 34 * std::size_t(i);
        // The integers are scaled but the header's offsets are left out, so the result compares
        // directly with the triangles' coordinates.
        const double x = at(o, std::int32_t(0)) * 0.001, y = at(o + 4, std::int32_t(0)) * 0.001;
        const double z = at(o + 8, std::int32_t(0)) * 0.001;
        const int cls = std::uint8_t(las[o + 15]);
        const int id = at(o + 18, std::uint16_t(0));
        const double gps = at(o + 20, double(0));
        // Strip ids start at 1, hence the subtraction below; ASSERT stops before a bad id could
        // index outside the vector.
        ASSERT_TRUE(id >= 1 && id <= int(strips.size())) << id;
        const Strip& strip = strips[std::size_t(id - 1)];
        // Time within the strip is added to the line time flown before it, then divided by the
        // total, so GPS gaps between strips drop out. With 30 s before the strip, a return 5 s
        // into it and 100 s in total, this gives 0.35.
        const double when = (strip.timeBefore + gps - strip.gpsTimeStart) / lineSeconds;
        ASSERT_GE(when, -1e-6);
        ASSERT_LE(when, 1 + 1e-6);
        if (cls == 7 || cls == 18 || (cls >= 3 && cls <= 5) || cls == 14 || cls == 15) continue;  // noise, plants, wires
        for (Vehicle& V : vehicles) {
            // The bounding box rejects most candidates cheaply; the triangles then decide, since a
            // turned vehicle does not fill its box.
            if (x < V.x0 || x > V.x1 || y < V.y0 || y > V.y1) continue;
            if (std::none_of(V.plan.begin(), V.plan.end(), [&](const Flat& f) { return f.covers(x, y); })) continue;
            const bool present = when >= V.from - 1e-6 && when < V.until + 1e-6;
            // Returns up to 0.35 m above the vehicle's lowest corner may come from the road, so
            // height separates the two. A low return during the span proves nothing and is
            // ignored.
            if (z > V.bottom + 0.35) {
                EXPECT_TRUE(present) << "a return from the vehicle at " << when << " outside " << V.from << " .. "
                                     << V.until;
                ++V.onIt;
            } else if (!present) {
                ++V.roadOutside;
                // In LAS, class 11 is road surface and class 2 is ground.
                EXPECT_TRUE(cls == 11 || cls == 2) << "class " << cls << " on the vehicle's spot";
            }
        }
    }
    int seen = 0, roadSeen = 0;
    for (const Vehicle& V : vehicles) seen += V.onIt > 0, roadSeen += V.roadOutside > 0;
    EXPECT_GT(roadSeen, 0) << "outside its span a vehicle's spot shows the road surface";
    // The flight passes over a vehicle during its span only now and then: on this site one of 28 is caught.
    EXPECT_GT(seen, 0) << vehicles.size() << " moving vehicles";
}


// A flat 400 m square with one pasture parcel in its middle and nothing else; with fieldStripes, every other
// 20 m stripe along x is a field instead of pasture.
void pastureSite(Builder& b, bool fieldStripes)
{
    Scene& s = b.scene;
    // The sizes go into both scene and builder because no frame step runs on this site.
    b.siteLength = s.siteLength = b.siteWidth = s.siteWidth = 400;
    b.nx = s.nx = b.ny = s.ny = 401;
    b.cell = s.cell = 1;
    const std::size_t nodes = 401u * 401u;
    s.ground.assign(nodes, 10);
    s.waterBase.assign(nodes, -1e9f);
    s.waterId.assign(nodes, 0);
    b.footprintNx = b.footprintNy = 400;
    b.footprint.assign(400u * 400u, 0);
    // Land use has a node every 2 m, so 201 nodes span the 400 m. Ten nodes make one 20 m stripe:
    // i = 10 to 19, x = 20 to 38, is the first field stripe.
    b.landUseNx = b.landUseNy = 201;
    b.landUse.assign(201u * 201u, Pasture);
    // Zero is the index of the single parcel added below, so all nodes belong to it.
    b.parcelId.assign(201u * 201u, 0);
    for (int j = 0; j < 201; ++j)
        for (int i = 0; i < 201; ++i)
            if (fieldStripes && (i / 10) % 2 == 1) b.landUse[std::size_t(j) * 201u + std::size_t(i)] = FieldCrop;
    b.parcels.assign(1, Builder::Parcel{200, 200, Pasture, 0, 0});
}

// One copy of an animal as the herd's draws place it: where, and whether it stands before or after its moment.
struct CowCopy {
    Vec2 at;
    float moment;
    int animal;
    bool first;
};

// The herd of the site's one parcel replayed from the draw order alone: herd chance, centre (y first), size; per
// animal its moment, four gaussian offsets, its coat; per copy that stands, its heading.
std::vector<CowCopy> replayHerd(const Builder& b, Rng& rng)
{
    std::vector<CowCopy> copies;
    if (rng.uniform() >= 0.5) return copies;
    // The order of the draws is the point here: y is declared before x, and declarators are
    // evaluated left to right.
    const double hy = 200 - 40 + 80 * rng.uniform(), hx = 200 - 40 + 80 * rng.uniform();
    // The herd has 8 to 22 animals; a draw of 0.5 gives 8 + int(7.5) = 15.
    const int herd = 8 + int(15 * rng.uniform());
    for (int c = 0; c < herd; ++c) {
        const float moment = float(0.15 + 0.7 * rng.uniform());
        Vec2 q1, q2;
        q1.y = hy + 14 * rng.gauss();
        q1.x = hx + 14 * rng.gauss();
        // The second place is scattered around the animal's first place, not around the herd's
        // centre.
        q2.y = q1.y + 22 * rng.gauss();
        q2.x = q1.x + 22 * rng.gauss();
        // The value is not needed, but the draw must be consumed to stay in step with the builder.
        rng.uniform();  // coat
        for (int copy = 0; copy < 2; ++copy) {
            const Vec2 q = copy == 0 ? q1 : q2;
            // The test comes before the heading draw, so a refused copy uses one draw fewer. The
            // second copy is tried even when the first was refused.
            if (q.x < 4 || q.y < 4 || q.x > 396 || q.y > 396 || b.landCover(q.x, q.y) != Pasture) continue;
            copies.push_back({q, moment, c, copy == 0});
            rng.uniform();  // heading
        }
    }
    return copies;
}

TEST(RiverCattle, PlacesOffThePastureAreSkippedWithoutTheirHeadingDraw)
{
    for (const bool stripes : {false, true}) {
        SCOPED_TRACE(stripes ? "every other stripe a field" : "all pasture");
        // The first seed whose parcel gets a herd.
        std::uint64_t seed = 1;
        while (Rng(seed).uniform() >= 0.5) ++seed;
        Scene s;
        Builder b(s, nullptr);
        pastureSite(b, stripes);
        b.rng = Rng(seed);
        Rng reference(seed);
        // The replay reads the land cover, so the site must be filled first. It has its own
        // generator from the same seed and leaves the builder's alone.
        const std::vector<CowCopy> expected = replayHerd(b, reference);
        b.makeCattle();
        EXPECT_EQ(b.rng.state, reference.state) << "the same draws in the same order";

        std::vector<std::size_t> cows;
        // Corner sums and counts per material give the mean corner position of a copy, as all its
        // triangles share one material.
        std::vector<Vec2> sum(s.materials.size());
        std::vector<int> corners(s.materials.size(), 0);
        for (const Triangle& t : s.triangles)
            for (const auto* q : {&t.a, &t.b, &t.c}) {
                sum[t.material].x += (*q)[0], sum[t.material].y += (*q)[1];
                ++corners[t.material];
            }
        for (std::size_t k = 0; k < s.materials.size(); ++k)
            if (s.materials[k].kind == 38) cows.push_back(k);
        // ASSERT, because the loop below indexes both lists together; they match by order of
        // creation.
        ASSERT_EQ(cows.size(), expected.size());
        int firsts = 0, onlyAfter = 0;
        for (std::size_t c = 0; c < cows.size(); ++c) {
            const Material& m = s.materials[cows[c]];
            const CowCopy& e = expected[c];
            firsts += e.first;
            if (e.first) {
                EXPECT_EQ(m.presentFrom, -1e30f);
                EXPECT_EQ(m.presentUntil, e.moment);
            } else {
                EXPECT_EQ(m.presentFrom, e.moment);
                EXPECT_EQ(m.presentUntil, 1e30f);
                // Counts a second copy with no first copy of the same animal just before it. For
                // copies 3 first, 3 second, 4 second, animal 4 is counted. The c == 0 check guards
                // the read of the previous entry.
                onlyAfter += c == 0 || expected[c - 1].animal != e.animal;
            }
            // The copy's corners centre 0.55 m ahead of its place (the head stands 1.1 m in front of the body).
            const Vec2 centre{sum[cows[c]].x / corners[cows[c]], sum[cows[c]].y / corners[cows[c]]};
            EXPECT_LT(length(centre - e.at), 0.7);
        }
        EXPECT_EQ(b.cattle, firsts) << "only the first places count";
        const int herd = int(std::count_if(expected.begin(), expected.end(), [](const CowCopy& e) { return e.first; }));
        if (!stripes) {
            EXPECT_GE(herd, 8);
            EXPECT_EQ(expected.size(), 2u * std::size_t(herd)) << "on all pasture every animal stands twice";
        } else {
            ASSERT_FALSE(expected.empty());
            // The last animal's index plus one is a lower bound on the herd, since later animals
            // may have left no copy. With last index 11, fewer than 24 copies are expected.
            EXPECT_LT(expected.size(), 2u * std::size_t(expected.back().animal + 1)) << "some places fall on a field";
            EXPECT_GT(onlyAfter, 0) << "an animal whose first place fails is seen only after its moment";
        }
    }
}

}  // namespace
}  // namespace zelt::synth::river
