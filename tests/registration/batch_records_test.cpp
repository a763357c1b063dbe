// The records of a batch job: the pair record and its lookup, the pair confidence, the acceptance test step by
// step, the survey order of the setups, the hops between clouds and the pairs a block hangs on.
#include "core/length_text.h"
#include "registration/batch_graph.h"
#include "registration/pair_acceptance.h"
#include "registration/reg_options_help.h"
#include "registration/reg_pair.h"
#include "registration/reg_settings.h"
#include "registration/scan_kind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace zelt {
namespace {

// Pins down the records and decisions of a batch job, from a single pair to the graph that the
// pairs form. The acceptance tests start from a pair that passes, change a value and ask for the
// verdict again, so the order of the statements matters: settings and pair values carry over until
// they are reset. The graph tests use small hand-made edge lists whose hops and bridges can be
// counted by eye, and the last test ties the option ranges to the help texts.
TEST(RegPair, DefaultsAndLookupInEitherOrder)
{
    const RegPair p;
    EXPECT_EQ(p.status, kPairQueued);
    EXPECT_EQ(p.useOverride, -1);
    // A pair without a landing distance counts as far from other stations, so the separation gate
    // lets it pass; goodPair() relies on this.
    EXPECT_EQ(p.land_m, 1e9);
    for (const PoseMatrix* m : {&p.poseA, &p.poseB, &p.relPose, &p.foundPose}) EXPECT_EQ(*m, kIdentityPose);
    EXPECT_EQ(p.result.fit_struct, -1);
    EXPECT_EQ(p.result.condT, -1);
    EXPECT_EQ(p.result.condR, -1);
    EXPECT_EQ(resultFreeSpaceA(p.result), -1);
    EXPECT_EQ(resultFreeSpaceB(p.result), -1);
    EXPECT_EQ(resultColourAgreement(p.result), -2);
    // Entries 0 and 2 keep their default ids, so a lookup must pass over unfilled records.
    std::vector<RegPair> list(3);
    list[1].A = 7;
    list[1].B = 9;
    EXPECT_EQ(findPairIndex(list, 9, 7), 1);
    EXPECT_EQ(findPairIndex(list, 7, 9), 1);
    EXPECT_EQ(findPairIndex(list, 7, 8), -1);
}

TEST(RegPair, ConfidenceIsTheGeometricMeanOfItsFactors)
{
    // A fitStruct of -1 and a colour of -2 mean not measured and add no factor. The root follows
    // the number of factors: overlap and RMSE at 1 with a colour factor of 0.4 give the cube root
    // of 0.4, about 0.74.
    struct Case {
        double overlap, rmse;
        bool hasStruct;
        double fitStruct, colour;
        bool known;
        double confidence;
    } cases[] = {
        {0, 0, false, -1, -2, false, 0},
        {0.3, 0.01, false, -1, -2, true, 1.0},
        {0.175, 0.0225, false, -1, -2, true, 0.5},
        {0.3, 0.01, true, -1, -2, true, 1.0},              // hasStruct without a measure adds no factor
        {0.3, 0.01, false, -1, 0.1, true, std::pow(0.4, 1.0 / 3)},  // colour 0.1: the factor 0.4
        {0.3, 0.01, true, 0.0, -2, true, std::pow(0.3, 1.0 / 3)},   // no structure overlap: 0.3
        {0.3, 0.05, false, -1, -2, true, 0.0},             // a zero factor
    };
    for (const Case& c : cases) {
        // Starts outside the range of a confidence, so a known case that leaves v unwritten fails.
        double v = -1;
        EXPECT_EQ(pairConfidence(c.overlap, c.rmse, c.hasStruct, c.fitStruct, c.colour, v), c.known) << c.overlap;
        if (c.known) { EXPECT_NEAR(v, c.confidence, 1e-12) << c.overlap << " " << c.rmse; }
    }
}

TEST(RegPair, PoseAngleAndTheResultsTransform)
{
    PairResult r;
    const double a = 30 * M_PI / 180;
    // The rotation is stored row by row. The point (1, 0, 0) picks its first column, giving (1.87,
    // 2.5, 3) after the shift; read column by column, y would be 1.5.
    r.pose.r = {std::cos(a), -std::sin(a), 0, std::sin(a), std::cos(a), 0, 0, 0, 1};
    r.pose.t = {1, 2, 3};
    const PoseMatrix T = resultTransform(r);
    EXPECT_NEAR(poseAngleBetweenDeg(kIdentityPose, T), 30, 1e-9);
    const std::array<double, 3> p = transformPoint(T, {1, 0, 0});
    EXPECT_NEAR(p[0], 1 + std::cos(a), 1e-12);
    EXPECT_NEAR(p[1], 2 + std::sin(a), 1e-12);
    EXPECT_NEAR(p[2], 3, 1e-12);
}

// A pair that passes every gate of the default settings: a pose, tight, with structure.
RegPair goodPair()
{
    RegPair p;
    p.A = 1;
    p.B = 2;
    p.status = kPairPose;
    p.result.ok = true;
    p.result.rmse_m = 0.01;
    p.result.fitness = 0.4;
    // Puts the structure gates in force; with it off, the matched structure count is not judged.
    p.result.engineStats = true;
    p.result.fit_struct = 0.3;
    p.result.matchedStructure = 5000;
    p.station_dist_m = 10;
    return p;
}

// Each test gets a new fixture with empty maps and default settings. The inputs hold pointers to
// the fixture's own members, so a change to settings or a map takes effect at the next accepted()
// call without another SetUp().
struct Acceptance : ::testing::Test {
    RegSettings settings;
    // All three are keyed by cloud id, here 1 for A and 2 for B. The free-space gate reads kinds,
    // while the survey order gates read classified and setups.
    CloudMap<std::int32_t> kinds, classified, setups;
    AcceptanceInputs in;
    void SetUp() override
    {
        in.settings = &settings;
        in.kinds = &kinds;
        in.classified = &classified;
        in.setupNumbers = &setups;
    }
    bool accepted(const RegPair& p) const { return pairAccepted(p, in); }
};

TEST_F(Acceptance, TheHandDecisionComesFirstAndOnlyAPoseCounts)
{
    RegPair p = goodPair();
    EXPECT_TRUE(accepted(p));
    p.result.violationInReference = 0.5;  // far into A's free space
    p.result.violationInMoving = 0.5;
    EXPECT_FALSE(accepted(p)) << "the free-space gate refuses it";
    p.useOverride = 1;
    EXPECT_TRUE(accepted(p)) << "forced in by hand";
    // Begins again from a passing pair, so the refusal comes from the override and not from the
    // shares set above.
    p = goodPair();
    p.useOverride = 0;
    EXPECT_FALSE(accepted(p)) << "kept out by hand whatever its scores";
    p.useOverride = 1;
    // The status outranks the override: without a pose there is nothing to force in.
    p.status = kPairFailed;
    EXPECT_FALSE(accepted(p)) << "a failed pair whatever its override";
}

TEST_F(Acceptance, TheFreeSpaceGateIsSmallMediumOrLarge)
{
    // Shares of 0.04 / 0.2 pass M (0.05 / 0.3) and L, fail S (0.03 / 0.15).
    RegPair p = goodPair();
    p.result.violationInReference = 0.04;
    p.result.violationInMoving = 0.2;
    EXPECT_TRUE(accepted(p));
    in.mostlyIndoor = true;
    EXPECT_FALSE(accepted(p)) << "S for a mostly-indoor job";
    in.mostlyIndoor = false;
    p.result.violationInReference = 0.07;
    p.result.violationInMoving = 0.35;
    EXPECT_FALSE(accepted(p)) << "M between two indoor scans";
    // One outdoor end is enough. A cloud without an entry in kinds does not loosen the gate, as
    // the refusal just above shows.
    kinds[2] = kScanOutdoor;
    EXPECT_TRUE(accepted(p)) << "L when either scan is outdoor";
    settings.freeSpaceGate = false;
    // Without the outdoor entry the shares would fail M again, so the pass is due to the switch
    // alone.
    kinds.clear();
    EXPECT_TRUE(accepted(p)) << "the gate switched off";
}

TEST_F(Acceptance, RunOffGatesForTheLevelledIcp)
{
    // Max turn 20 deg, Max move 2 m, 10 m between the stations: 2 + 10 sin 20 deg = 5.42 m.
    RegPair p = goodPair();
    p.move_m = 5.40;
    EXPECT_TRUE(accepted(p));
    p.move_m = 5.43;
    EXPECT_FALSE(accepted(p));
    // Back to zero, so the next refusal can only come from the turn.
    p.move_m = 0;
    p.rot_orig_deg = 20.5;
    EXPECT_FALSE(accepted(p));
    p.rot_orig_deg = 0;
    p.land_m = 0.3;
    EXPECT_FALSE(accepted(p)) << "a twin: B's station landed on another one";
    // Zero turns the separation gate off. It stays off below, where land_m is still 0.3, leaving
    // the move as the only reason to refuse.
    settings.stationSeparation = 0;
    EXPECT_TRUE(accepted(p));
    settings.engine = kEngineCloudMatch;
    p.move_m = 50;
    EXPECT_TRUE(accepted(p)) << "CLOUD_MATCH without Fine only has no run-off gates";
    // Fine only brings the run-off gates back for this engine, and 50 m is far beyond 5.42 m.
    settings.fineOnly = true;
    EXPECT_FALSE(accepted(p));
}

TEST_F(Acceptance, TheSettingsThresholdsAndCloudMatchsConfidence)
{
    RegPair p = goodPair();
    p.result.rmse_m = 0.051;
    EXPECT_FALSE(accepted(p));
    p = goodPair();
    p.result.fitness = 0.02;
    EXPECT_FALSE(accepted(p));
    p = goodPair();
    p.result.matchedStructure = 499;
    EXPECT_FALSE(accepted(p));
    p.result.engineStats = false;
    EXPECT_TRUE(accepted(p)) << "without a structure measure the structure gates do not apply";
    settings.engine = kEngineCloudMatch;
    p.result.confident = false;
    EXPECT_FALSE(accepted(p));
    settings.requireConfident = false;
    EXPECT_TRUE(accepted(p));
    // The margin is judged on its own, even when a confident result is no longer required.
    settings.minMargin = 0.5;
    p.result.margin = 0.4;
    EXPECT_FALSE(accepted(p));
}

TEST_F(Acceptance, AfterAGlobalSearchItsGatesAndTheSurveyOrderDecide)
{
    // From here the global search's own limits apply to the pair.
    in.blockPlaced = true;
    RegPair p = goodPair();
    p.result.rmse_m = 0.019;
    p.result.matchedStructure = 900;
    EXPECT_TRUE(accepted(p));
    p.result.matchedStructure = 700;
    EXPECT_FALSE(accepted(p)) << "the search's 800 structure points";
    p.result.matchedStructure = 900;
    p.result.rmse_m = 0.021;
    EXPECT_FALSE(accepted(p)) << "the search's 0.02 m";
    // Survey order: near (setups at most 2 apart) RMSE 0.9 x 0.02, far 0.75 x 0.02 and only by scan times.
    settings.surveyOrderGates = true;
    classified[1] = classified[2] = kScanIndoor;
    setups[1] = 3;
    setups[2] = 5;
    // Below the search's 0.02 m but above the near limit of 0.9 x 0.02 = 0.018 m; setups 3 and 5
    // are exactly 2 apart, so they still count as near.
    p.result.rmse_m = 0.0185;
    EXPECT_FALSE(accepted(p)) << "near: 0.018 m at most";
    p.result.rmse_m = 0.017;
    EXPECT_TRUE(accepted(p));
    // Setups 3 and 9 are 6 apart, hence far. An RMSE of 0.016 m lies between the far limit of
    // 0.015 m and the near one, so the verdict shows which limit was used.
    setups[2] = 9;
    p.result.rmse_m = 0.016;
    EXPECT_TRUE(accepted(p)) << "far, numbered by file name: this step passes";
    in.surveyOrderKnown = true;
    EXPECT_FALSE(accepted(p)) << "far by scan times: 0.015 m at most";
    p.result.rmse_m = 0.014;
    EXPECT_TRUE(accepted(p));
    p.result.tagCorrelation = 0.4;
    EXPECT_FALSE(accepted(p)) << "far: colours must agree to 0.45";
    classified[2] = kScanOutdoor;
    EXPECT_TRUE(accepted(p)) << "an outdoor scan is never held to the survey order";
}

// The shift block of a fit's information summed over matched points whose surfaces face these ways, so many each.
std::array<double, 36> shiftInformation(const std::vector<std::pair<std::array<double, 3>, double>>& faces)
{
    // A 6 x 6 matrix stored row by row, with the shift in rows and columns 3 to 5. Each face adds
    // count times the outer product of its normal: 450 floor points add 450 to entry 35 alone. An
    // empty list leaves all zeros, which stands for no information.
    std::array<double, 36> info{};
    for (const auto& [n, count] : faces)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) info[std::size_t((3 + a) * 6 + 3 + b)] += count * n[std::size_t(a)] * n[std::size_t(b)];
    return info;
}

TEST_F(Acceptance, AFitPinningTheShiftAcrossOneWayOnlyIsNoEdgeOnEitherPath)
{
    // Walls seen facing (0.6, 0.8, 0) and (-0.8, 0.6, 0), the floor (0, 0, 1).
    const std::array<double, 3> wall{0.6, 0.8, 0}, across{-0.8, 0.6, 0}, floor{0, 0, 1}, tilted{0.62, 0.78, 0.1};
    // What counts is a second well-held direction, not all three. The doorway holds two directions
    // with 500 and 450 points and the third with none, and passes; the strip of floor adds just 40
    // against the wall's 900 and is refused.
    const struct {
        const char* what;
        std::vector<std::pair<std::array<double, 3>, double>> faces;
        bool accepted;
    } cases[] = {
        {"a blank wall, its normals scattered a little", {{wall, 900}, {tilted, 60}, {across, 10}}, false},
        {"a blank wall and a strip of floor at its foot", {{wall, 900}, {floor, 40}}, false},
        {"through a doorway: one wall and the floor", {{wall, 500}, {floor, 450}}, true},
        {"a corner of two walls and the floor", {{wall, 400}, {across, 300}, {floor, 300}}, true},
        {"no information: not judged", {}, true},
    };
    for (const bool afterASearch : {false, true}) {
        in.blockPlaced = afterASearch;
        for (const auto& c : cases) {
            RegPair p = goodPair();
            p.result.matchedStructure = 900;
            p.result.information = shiftInformation(c.faces);
            EXPECT_EQ(accepted(p), c.accepted) << c.what << (afterASearch ? ", after a global search" : "");
            // Asks the shift check directly as well, which ties the refusal to it rather than to
            // another gate.
            EXPECT_EQ(fitPinsOneShiftOnly(p.result), !c.accepted) << c.what;
            p.useOverride = 1;
            EXPECT_TRUE(accepted(p)) << c.what << ": forced in by hand";
        }
    }
}

TEST(BatchGraph, SetupNumbersByTimeElseByTheFileNumbers)
{
    CloudMap<std::int32_t> n;
    // True means that every cloud had a time and the times set the order. Equal times still get
    // different numbers.
    EXPECT_TRUE(surveySetupNumbers({{1, true, 30, "a"}, {2, true, 10, "b"}, {3, true, 10, "c"}}, n));
    EXPECT_EQ(n[2], 0);
    EXPECT_EQ(n[3], 1);
    EXPECT_EQ(n[1], 2);
    // One cloud without a time makes all of them fall back to file numbers, even those that have
    // one. The map is refilled: cloud 3 had a number from the first call and has none now.
    EXPECT_FALSE(surveySetupNumbers({{1, true, 5, "scan10"}, {2, false, 0, "scan9"}, {3, true, 1, "plan"}}, n));
    EXPECT_EQ(n.size(), 2u) << "a cloud without trailing digits gets no number";
    EXPECT_EQ(n[2], 0) << "9 before 10: fewer digits first";
    EXPECT_EQ(n[1], 1);
}

TEST(BatchGraph, HopsAndTheBridgesABlockHangsOn)
{
    const std::vector<CloudEdge> chain{{1, 2}, {2, 3}, {3, 4}, {4, 1}, {4, 5}};
    EXPECT_EQ(pairHops(chain, 1, 3), 2);
    EXPECT_EQ(pairHops(chain, 1, 5), 2);
    EXPECT_EQ(pairHops(chain, 1, 9), -1);
    const std::vector<BlockBridge> bridges = blockBridges(chain);
    ASSERT_EQ(bridges.size(), 1u) << "the ring has none; the spur to 5 is one";
    EXPECT_EQ(bridges[0].a, 4u);
    // Counts the scans on the smaller side of the bridge: cloud 5 alone against the ring of four.
    EXPECT_EQ(bridges[0].behind, 1);
    auto name = [](std::uint64_t id) { return "s" + std::to_string(id); };
    EXPECT_EQ(bridgeSentence(blockBridges({{1, 2}}), name),
              "  1 pair the block hangs on (no other pair joins its two sides -- check them first): s1 - s2 (1 scan behind "
              "it).");
    // Nine scans in a row make every pair a bridge, with min(i, 9 - i) scans behind the pair i to
    // i + 1. The sentence names the three with the most behind them, here 4, 4 and 3, and shortens
    // the rest to dots.
    std::vector<CloudEdge> line;
    for (std::uint64_t i = 1; i <= 8; ++i) line.push_back({i, i + 1});
    const std::string long_ = bridgeSentence(blockBridges(line), name);
    EXPECT_NE(long_.find("  8 pairs the block hangs on"), std::string::npos) << long_;
    EXPECT_NE(long_.find("s4 - s5 (4 scans behind it), s5 - s6 (4 scans behind it), s6 - s7 (3 scans behind it), ..."),
              std::string::npos)
        << long_;
    EXPECT_EQ(bridgeSentence({}, name), "");
}

TEST(RegSettings, RangesAndTheHelpOfEveryOption)
{
    EXPECT_EQ(kPassesRange.clamp(0), 1);
    EXPECT_EQ(kPassesRange.clamp(25), 10);
    EXPECT_EQ(kParallelPairsRange.clamp(60), 8);
    EXPECT_EQ(kIcpIterationsRange.clamp(3), 5);
    RegSettings s;
    // The field keeps the 60 it was given; the limit is applied when the pool size is asked for.
    s.parallelPairs = 60;
    EXPECT_EQ(s.poolSize(), 8);
    // 34 rows under six headings, each heading's rows together.
    const auto help = regOptionsHelp();
    ASSERT_EQ(help.size(), 34u);
    std::vector<std::string> sections;
    for (const RegOptionHelp& row : help)
        if (sections.empty() || sections.back() != row.section) sections.push_back(row.section);
    EXPECT_EQ(sections, (std::vector<std::string>{"Run everything", "1  Find pairs", "2  Register each pair",
                                                  "3  Accept a pair", "4  Solve poses", "Report"}));
    // Shown in a project in feet, no help text says metres any more (a metre written "2m" or "2-5m" would).
    const std::regex metre(R"((^|[^A-Za-z])(m|metres?)([^A-Za-z0-9]|$))");
    const LengthText feet{LengthUnit::usSurveyFoot};
    int metric = 0;
    for (const RegOptionHelp& row : help)
        for (const char* text : {row.option, row.does, row.when, row.expect}) {
            metric += std::regex_search(text, metre) ? 1 : 0;
            EXPECT_FALSE(std::regex_search(feet(text), metre)) << feet(text);
        }
    // Guards the check above: a pattern that matched nothing would also find no metres in the
    // converted texts.
    EXPECT_GT(metric, 10);
}

}  // namespace
}  // namespace zelt
