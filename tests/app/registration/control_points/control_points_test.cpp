// The control points in an App without a window: loading the named points of a survey cloud (repeated names
// numbered, a second load adding nothing), arming and storing picks (one pick per cloud, riding the cloud's
// moves), the initial fit onto a reference cloud, the georeference against Eigen's umeyama with its 32-bit frame
// guard and its one undo, the residual table, and the adjustment of bundles with its refusals and stale links.
#include "app/app_fixture.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/registration/control_points/control_points.h"
#include "app/registration/part.h"
#include "app/registration/rooms.h"
#include "app/registration/solve/solve_inputs.h"
#include "cloud/cloud_bake.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>

namespace zelt {
namespace {

// Runs the control point operations on an App without a window and checks what they leave behind:
// the shared point list, the clouds' poses and links, and the message text. The ControlPoints
// fixture supplies clouds, points and picks; Georeference and Adjustment derive from it and build
// geometry with a known misplacement, using the two matrix helpers to compute the expected places.
// A pick is kept in its cloud's own coordinates, so its place in the frame depends on the pose at
// the time it is read. Several tests undo a step and run it again, so the order of their
// statements matters.
Eigen::Matrix4d yawAndShiftMatrix(double yawDeg, const Eigen::Vector3d& t)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    // The turn is about z and comes before the shift: yaw 90 with shift (1, 0, 0) takes (1, 0, 0)
    // to (1, 1, 0).
    m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(yawDeg * M_PI / 180, Eigen::Vector3d::UnitZ()).toRotationMatrix();
    m.topRightCorner<3, 1>() = t;
    return m;
}

// The appended 1 lets the translation column act. The fourth component is dropped without a
// division, which needs a last row of 0 0 0 1; a scale in the 3 x 3 block does no harm.
glm::dvec3 mapped(const Eigen::Matrix4d& m, const glm::dvec3& p)
{
    const Eigen::Vector4d r = m * Eigen::Vector4d(p.x, p.y, p.z, 1);
    return {r.x(), r.y(), r.z()};
}

// The accessors return references into the App's own state, so a test changes live data. A
// reference to a point can dangle once another point is appended.
struct ControlPoints : test::AppFixture {
    ControlPointsPart& cp() { return app->controlPointsPart; }
    std::vector<ControlPoint>& points() { return app->shared.controlPoints; }
    CloudSlot& slot(int i) { return list->clouds[std::size_t(i)]; }
    // A small cloud of ten by ten metres at the given path, unlocked.
    int open(const std::string& path)
    {
        std::vector<float> xyz;
        // x and y each run from 0 to 9 (i / 5 is an integer division) and z from 0 to 2. The box
        // centre is therefore (4.5, 4.5, 1), which the test of the panel's actions relies on.
        for (int i = 0; i < 50; ++i) xyz.insert(xyz.end(), {float(i % 10), float(i / 5), float(i % 3)});
        list->addLoadedCloud(test::cloudOf(xyz), path);
        slot(int(list->clouds.size()) - 1).locked = false;
        return int(list->clouds.size()) - 1;
    }
    // With surveyed false the result is a tie point: known is still filled in, but hasKnown says
    // not to use it as a coordinate.
    ControlPoint& point(const std::string& name, const glm::dvec3& known, bool surveyed = true)
    {
        ControlPoint p;
        p.name = name;
        p.known = known;
        p.hasKnown = surveyed;
        points().push_back(p);
        return points().back();
    }
    // Writes the record directly, past storePick: local must already be in the cloud's own
    // coordinates, and a second pick in the same cloud is added instead of replacing the first.
    // The cloud is identified by its source path, not by its slot or id.
    static void pick(ControlPoint& p, const CloudSlot& s, const glm::dvec3& local) { p.picks.push_back({s.sourcePath, local}); }
    // Goes through the cloud's current pose, so the same pick gives another result once its cloud
    // has moved. A failed lookup marks the test as failed and returns the origin.
    glm::dvec3 framePick(const ControlPoint& p, std::size_t k)
    {
        glm::dvec3 f(0.0);
        EXPECT_TRUE(cp().pickFramePosition(p.picks[k].cloudKey, p.picks[k].position, f));
        return f;
    }
};

TEST_F(ControlPoints, LoadingASurveyNumbersRepeatedNamesAndASecondLoadAddsNothing)
{
    cp().loadControlPoints({});
    EXPECT_EQ(cp().cpMessage, "No cloud is open.");
    const int s = open("/job/survey.txt");
    slot(s).name = "survey.txt";
    // GPS repeats within the survey, two points have no name and become CP and CP_2, and B and C
    // collide with points already in the list. That makes four numbered names: GPS_2, CP_2, B_2
    // and C_2.
    slot(s).pointNames = {{1, 2, 3, "GPS"}, {4, 5, 6, "GPS"}, {7, 8, 9, ""}, {1, 1, 1, ""}, {2, 2, 2, "B"}, {3, 3, 3, "C"}};
    // Neither of these two counts as already loaded: B has no surveyed value and C differs in its
    // coordinate, so the survey's own B and C come in as new points beside them.
    point("B", {2, 2, 2}, false);      // a tie point of that name
    point("C", {3, 3, 3.0015});        // another coordinate by 1.5 mm
    cp().loadControlPoints({slot(s).id, 999});
    EXPECT_EQ(cp().cpMessage, "Loaded 6 named points from survey.txt (6 new, 0 already in the list, 4 with a repeated "
                              "name given a number). Now pick each one in the cloud it was measured in.");
    EXPECT_EQ(app->shared.statusText(), cp().cpMessage);
    std::vector<std::string> names;
    for (const ControlPoint& p : points()) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "C", "GPS", "GPS_2", "CP", "CP_2", "B_2", "C_2"}));
    EXPECT_EQ(points()[3].known, glm::dvec3(4, 5, 6));
    EXPECT_TRUE(points()[3].hasKnown && points()[3].used && points()[3].picks.empty());

    // A pick on GPS before the second load shows whether that load keeps the record or builds it
    // anew.
    pick(points()[2], slot(s), {1, 2, 3});
    cp().loadControlPoints({slot(s).id});
    EXPECT_EQ(cp().cpMessage, "Loaded 6 named points from survey.txt (0 new, 6 already in the list). Now pick each one "
                              "in the cloud it was measured in.");
    EXPECT_EQ(points().size(), 8u);
    EXPECT_EQ(points()[2].picks.size(), 1u) << "kept with its picks";
    cp().loadControlPoints({12345});
    EXPECT_NE(cp().cpMessage.find("Loaded 0 named points from nothing (0 new"), std::string::npos) << cp().cpMessage;
}

TEST_F(ControlPoints, ArmingTogglesAndAPickReplacesTheLastOneOfItsCloudAndRidesItsMoves)
{
    const int a = open("/job/a.las"), b = open("/job/b.las");
    point("GPS", {0, 0, 0});
    cp().pickControlPoint();
    EXPECT_EQ(cp().cpPicking, -1) << "nothing selected: nothing armed";
    cp().cpSelected = 0;
    struct Step {
        bool anyButton;
        int picking;
        bool any;
        const char* status;
    };
    // The rows run in sequence on one state. Pressing the button of the armed mode cancels, while
    // the other button switches the mode and stays armed: the fourth row goes from one cloud to
    // any, the fifth goes back, and the sixth presses the same button again and ends at -1.
    const Step steps[] = {
        {true, 0, true, "Click the control point on any visible cloud in the Spectator 3D view (Esc cancels)"},
        {true, -1, true, "Control point: picking cancelled"},
        {false, 0, false, "Click the control point in the Spectator 3D view (Esc cancels)"},
        {true, 0, true, "Click the control point on any visible cloud in the Spectator 3D view (Esc cancels)"},
        {false, 0, false, "Click the control point in the Spectator 3D view (Esc cancels)"},
        {false, -1, false, "Control point: picking cancelled"},
    };
    for (const Step& s : steps) {
        s.anyButton ? cp().pickControlPoint() : cp().pickInActiveCloud();
        EXPECT_EQ(cp().cpPicking, s.picking) << s.status;
        // The mode is compared only while a pick is armed; after a cancel its value does not
        // matter.
        if (s.picking >= 0) {
            EXPECT_EQ(cp().cpPickAny, s.any) << s.status;
        }
        EXPECT_EQ(app->shared.statusText(), s.status);
    }

    // Poses are stored by columns, so element 12 is the x translation.
    slot(b).pose[12] = 10;  // b stands 10 m along x
    cp().cpPicking = 0;
    // storePick takes frame coordinates and undoes the cloud's pose: with b at x = 10 the click at
    // 11 is kept as 1, and the later one at 12 as 2. One arming serves all three calls.
    cp().storePick(b, {11, 1, 0});
    EXPECT_EQ(app->shared.statusText(), "Control point 'GPS' picked in " + slot(b).name);
    cp().storePick(a, {1, 1, 0});
    cp().storePick(b, {12, 1, 0});  // again in b: replaces b's pick
    ASSERT_EQ(points()[0].picks.size(), 2u);
    EXPECT_EQ(points()[0].picks[0].position, glm::dvec3(2, 1, 0)) << "stored in b's own coordinates";
    glm::dvec3 mean;
    double spread = 0;
    // In the frame a's pick lies at x = 1 and b's at 2 + 10 = 12. The mean is 6.5, and each lies
    // 5.5 from it.
    EXPECT_EQ(cp().pickCentroid(points()[0], mean, spread), 2);
    EXPECT_EQ(mean, glm::dvec3(6.5, 1, 0));
    EXPECT_DOUBLE_EQ(spread, 5.5);
    slot(b).pose[12] = 20;  // b moved on: its pick follows
    EXPECT_EQ(framePick(points()[0], 0), glm::dvec3(22, 1, 0));
    // A closed cloud's pick stays in the record but takes part in nothing.
    points()[0].picks[0].cloudKey = "/job/gone.las";
    // One usable pick has no spread; -1 says so, where 0 would read as perfect agreement.
    EXPECT_EQ(cp().pickCentroid(points()[0], mean, spread), 1);
    EXPECT_EQ(spread, -1);
    cp().cpPicking = 5;  // armed on an index no longer in the list: nothing stored
    cp().storePick(a, {3, 3, 3});
    EXPECT_EQ(points()[0].picks.size(), 2u);
}

TEST_F(ControlPoints, ThePanelsActionsKeepTheSelectionAndTheArmedPickOnTheirPoints)
{
    ControlPanelActions add;
    add.addPoint = true;
    cp().runPanelActions(add);
    ASSERT_EQ(points().size(), 1u);
    EXPECT_EQ(points()[0].name, "CP1");
    EXPECT_EQ(points()[0].known, glm::dvec3(0.0)) << "no active cloud: the origin";
    EXPECT_TRUE(points()[0].hasKnown && points()[0].used);
    EXPECT_EQ(cp().cpSelected, 0);
    const int s = open("/job/a.las");
    list->selectedCloud = s;
    cp().runPanelActions(add);
    EXPECT_EQ(points()[1].name, "CP2");
    EXPECT_EQ(points()[1].known, glm::dvec3(4.5, 4.5, 1)) << "the active cloud's box centre";
    EXPECT_EQ(cp().cpSelected, 1);

    point("C", {0, 0, 0});
    ControlPoint& tie = point("D", {0, 0, 0}, false);
    // Two picks in one cloud, with mean (2, 2, 2), prepare the centroid step further down, and the
    // residual is there to be cleared by it.
    pick(tie, slot(s), {1, 2, 3});
    pick(tie, slot(s), {3, 2, 1});
    tie.residual3d = 0.5;
    struct Delete {
        int row, selectedBefore, pickingBefore, selectedAfter, pickingAfter;
    };
    // An index above the removed row drops by one, and the removed one becomes -1. From CP1, CP2,
    // C, D, row 0 takes the selection from 2 to 1 and the pick from 3 to 2, still on C and D. Row
    // 1 is then C itself, so the selection ends while the pick follows D to 1. The last removal
    // leaves D alone at 0, selected.
    for (const Delete& d : {Delete{0, 2, 3, 1, 2}, Delete{1, 1, 2, -1, 1}, Delete{0, 1, 1, 0, 0}}) {
        cp().cpSelected = d.selectedBefore;
        cp().cpPicking = d.pickingBefore;
        ControlPanelActions a;
        a.deleteRow = d.row;
        cp().runPanelActions(a);
        EXPECT_EQ(cp().cpSelected, d.selectedAfter) << d.row;
        EXPECT_EQ(cp().cpPicking, d.pickingAfter) << d.row;
    }
    ASSERT_EQ(points().size(), 1u);
    ASSERT_EQ(points()[0].name, "D");
    ControlPanelActions take;
    take.takeCoordinate = true;
    cp().runPanelActions(take);
    EXPECT_TRUE(points()[0].hasKnown) << "a tie point becomes a surveyed one at its picks' centroid";
    EXPECT_EQ(points()[0].known, glm::dvec3(2, 2, 2));
    // A residual belongs to the coordinate it was computed against, so a new coordinate resets it
    // to -1, the mark for none.
    EXPECT_EQ(points()[0].residual3d, -1);
    ControlPanelActions remove;
    remove.removePick = 1;
    cp().runPanelActions(remove);
    ASSERT_EQ(points()[0].picks.size(), 1u);
    EXPECT_EQ(points()[0].picks[0].position, glm::dvec3(1, 2, 3));
}

// Five clouds cover the outcomes: the reference, one sharing two points with it, one sharing a
// single point, a locked one, and one whose points lie on a line. Picks shared with the reference
// are what counts here, so points without a surveyed value take part as well.
TEST_F(ControlPoints, TheInitialFitMovesEachCloudSharingTwoPointsWithOneUndoEach)
{
    const int ref = open("/job/ref.las"), two = open("/job/two.las"), one = open("/job/one.las"),
              locked = open("/job/locked.las"), line = open("/job/line.las");
    slot(locked).locked = true;
    cp().cpReferenceCloud = ref;
    const std::vector<glm::dvec3> truth = {{0, 0, 0}, {8, 0, 1}, {8, 6, 2}};
    // Each cloud sees the points where its own misplacement puts them.
    const Eigen::Matrix4d off = yawAndShiftMatrix(12, {1.5, -2, 0});
    // The cloud two sees P0 and P2 through the inverse of off, so off is the pose its fit must
    // find. The cloud one has P0 alone; locked has P0 and P1, enough for a fit if it were free to
    // move.
    for (std::size_t k = 0; k < truth.size(); ++k) {
        ControlPoint& p = point("P" + std::to_string(k), truth[k], k != 2);  // a tie point counts too
        pick(p, slot(ref), truth[k]);
        if (k != 1) pick(p, slot(two), mapped(off.inverse(), truth[k]));
        if (k < 1) pick(p, slot(one), truth[k] + glm::dvec3(1, 0, 0));
        if (k < 2) pick(p, slot(locked), truth[k] + glm::dvec3(1, 0, 0));
    }
    // Three collinear picks fitted in full: the turn about their line is not determined.
    const std::vector<glm::dvec3> onLine = {{0, 0, 0}, {4, 0, 0}, {8, 0, 0}};
    for (std::size_t k = 0; k < onLine.size(); ++k) {
        ControlPoint& p = point("L" + std::to_string(k), onLine[k], false);
        pick(p, slot(ref), onLine[k]);
        pick(p, slot(line), onLine[k] + glm::dvec3(0, 0.5, 0));
    }
    // This pair of picks lies some 87 m apart. If the unused point took part, two would report
    // three points and its RMS would not be zero.
    point("unused", {0, 0, 0}).used = false;
    pick(points().back(), slot(two), {50, 50, 50});
    pick(points().back(), slot(ref), {0, 0, 0});
    cp().cpLevelled = false;
    cp().initialFitControlPoints();
    const std::string& m = cp().cpMessage;
    EXPECT_EQ(m.rfind("Initial fit onto ref.las:\ntwo.las: 2 points, RMS 0.000 m, worst 0.000 m\n", 0), 0u) << m;
    EXPECT_NE(m.find("locked.las: locked, left where it is\n"), std::string::npos) << m;
    EXPECT_NE(m.find("line.las: 3 points, RMS 0.000 m, worst 0.000 m  (weak geometry)\n"), std::string::npos) << m;
    EXPECT_EQ(m.find("one.las"), std::string::npos) << "one shared point: skipped without a line";
    EXPECT_EQ(app->shared.statusText(), "2 cloud(s) fitted onto ref.las");
    // Pick 1 of P0 and P2 is the one in two, because the pick in ref was added first. P1 has no
    // pick in two and is left out.
    for (std::size_t k : {0u, 2u}) EXPECT_LT(glm::length(framePick(points()[k], 1) - truth[k]), 1e-9) << "yaw and position";
    EXPECT_TRUE(poseIsIdentity(slot(locked).pose));
    EXPECT_TRUE(poseIsIdentity(slot(ref).pose)) << "the reference never moves";
    // The first undo takes back the fit of line, the last one made, and leaves that of two
    // standing.
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_TRUE(poseIsIdentity(slot(line).pose));
    EXPECT_FALSE(poseIsIdentity(slot(two).pose)) << "one undo step per cloud";

    // With no reference set, the selected cloud takes that role. The cloud one has a pick on P0
    // only, so no other cloud can share two points with it.
    cp().cpReferenceCloud = -1;
    list->selectedCloud = one;
    cp().initialFitControlPoints();
    EXPECT_EQ(cp().cpMessage, "No other cloud shares two control points with one.las. Pick the same point in both clouds first.");
}

struct Georeference : ControlPoints {
    // Two clouds of one block (b 5 m beside a), four surveyed points picked across them, the survey a turn and a
    // shift (and a scale) away.
    void block(double scale, double distance)
    {
        open("/job/a.las");
        open("/job/b.las");
        slot(1).pose[12] = 5;
        const std::vector<glm::dvec3> local = {{0, 0, 0}, {9, 1, 0.5}, {2, 8, 1}, {7, 7, 3}};
        Eigen::Matrix4d survey = yawAndShiftMatrix(30, {distance, 250, 12});
        // Only the 3 x 3 block is scaled, so the shift stays exactly the distance the caller asked
        // for.
        survey.topLeftCorner<3, 3>() *= scale;
        for (std::size_t k = 0; k < local.size(); ++k) {
            const int cloud = int(k % 2);
            // Odd points are picked in b, whose pose adds 5 m: S1 at local (9, 1, 0.5) stands at
            // (14, 1, 0.5) in the frame. The fit works on these frame positions because the clouds
            // move as one block.
            const glm::dvec3 frame = local[k] + glm::dvec3(cloud * 5.0, 0, 0);
            from.col(Eigen::Index(k)) = Eigen::Vector3d(frame.x, frame.y, frame.z);
            // Errors of a few millimetres, different for each point, keep the fit from being
            // exact, so there are real residuals and a least-squares answer to compare.
            const glm::dvec3 s = mapped(survey, frame) + glm::dvec3(0.003 * double(k), -0.002, 0.001 * double(k % 3));
            to.col(Eigen::Index(k)) = Eigen::Vector3d(s.x, s.y, s.z);
            pick(point("S" + std::to_string(k), s), slot(cloud), local[k]);
        }
        point("tie", {0, 0, 0}, false);
        pick(points().back(), slot(0), {1, 1, 1});
        cp().cpLevelled = false;
    }
    // Column k holds point k in the block's frame and in the survey, the layout Eigen::umeyama
    // takes. The tie point has no column.
    Eigen::Matrix<double, 3, 4> from, to;
};

// The result line gives its residuals in the project's unit.
TEST_F(Georeference, TheResultLineNamesTheProjectsUnit)
{
    block(1.0003, 300);
    for (const LengthUnit unit : {LengthUnit::unstated, LengthUnit::foot}) {
        app->shared.lengthUnit.store(unit);
        cp().georeference();
        const std::string& m = cp().cpMessage;
        const std::string symbol = unit == LengthUnit::foot ? " ft" : " m";
        EXPECT_EQ(m.rfind("Georeferenced on 4 control points: RMS ", 0), 0u) << m;
        EXPECT_NE(m.find(symbol + " (horizontal "), std::string::npos) << m;
        EXPECT_NE(m.find(symbol + " at S"), std::string::npos) << m;
        EXPECT_EQ(m.find(unit == LengthUnit::foot ? " m " : " ft "), std::string::npos) << m;
        // Undone so that the second unit is solved from the same poses and not from a block that
        // already fits.
        ASSERT_TRUE(app->commands.undoRedo(true));
    }
}

TEST_F(Georeference, EqualsUmeyamaWithAndWithoutScaleAndOneUndoTakesItBack)
{
    block(1.0003, 300);
    for (bool scale : {false, true}) {
        SCOPED_TRACE(scale);
        cp().cpSolveScale = scale;
        cp().georeference();
        // This matrix maps the frame as it stood onto the survey, so each cloud's new pose must be
        // it times the old pose.
        const Eigen::Matrix4d expected = Eigen::umeyama(from, to, scale);
        for (int c = 0; c < 2; ++c) {
            const Eigen::Matrix4d got = Eigen::Map<const Eigen::Matrix4d>(slot(c).pose.data());
            const Eigen::Matrix4d before = yawAndShiftMatrix(0, {5.0 * c, 0, 0});
            // Comparing two mapped corners instead of matrix elements makes the tolerance a
            // length: an error in the angle counts by its effect over the 15 m between them.
            for (const glm::dvec3& p : {glm::dvec3(0, 0, 0), glm::dvec3(10, 10, 5)})
                EXPECT_LT(glm::length(mapped(got, p) - mapped(expected * before, p)), 1e-6) << c;
        }
        const std::string& m = cp().cpMessage;
        EXPECT_EQ(m.rfind("Georeferenced on 4 control points: RMS ", 0), 0u) << m;
        EXPECT_NE(m.find(". 2 clouds moved."), std::string::npos) << m;
        // The first column of the 3 x 3 block is a unit axis times the scale, so its length is the
        // scale.
        const std::string solved = "Scale solved: " + formatDouble("%.6f", expected.block<3, 1>(0, 0).norm());
        EXPECT_EQ(m.find(solved) != std::string::npos, scale) << m;
        EXPECT_EQ(app->shared.statusText(), m);
        EXPECT_EQ(points()[4].residual3d, -1) << "a tie point takes no part";
        for (int k = 0; k < 4; ++k) EXPECT_GE(points()[std::size_t(k)].residual3d, 0);
        const std::string table = controlResidualTable(points());
        EXPECT_EQ(table.rfind("Name\tdX\tdY\tdZ\t3D\nS0\t", 0), 0u) << table;
        // The header and four rows; the tie point, whose residual is -1, gets no row.
        EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 5);
        ASSERT_TRUE(app->commands.undoRedo(true));
        EXPECT_TRUE(poseIsIdentity(slot(0).pose));
        EXPECT_NEAR(slot(1).pose[12], 5, 1e-9) << "one undo takes the whole georeference back";
    }
}

TEST_F(Georeference, AFarSurveyOrLockedCloudsMoveNothing)
{
    block(1.0, 2000);
    cp().georeference();
    // The shift (2000, 250, 12) is about 2016 m long; the text is matched up to its first two
    // digits, which leaves the rest of the figure open.
    EXPECT_EQ(cp().cpMessage.rfind("The fit would carry the block 20", 0), 0u) << cp().cpMessage;
    EXPECT_NE(cp().cpMessage.find("Nothing was moved."), std::string::npos);
    EXPECT_EQ(app->shared.statusText(), cp().cpMessage);
    EXPECT_TRUE(poseIsIdentity(slot(0).pose));
    EXPECT_EQ(points()[0].residual3d, -1) << "the residuals stay reset";

    for (CloudSlot& s : list->clouds) s.locked = true;
    // This brings the survey back to 200 m in x, so the distance guard lets the fit through and
    // the locks decide the outcome. The fit is still solved and reported although no cloud may
    // move.
    for (ControlPoint& p : points()) p.known -= glm::dvec3(1800, 0, 0);
    cp().cpMoveLocked = false;
    cp().georeference();
    EXPECT_NE(cp().cpMessage.find(". 0 clouds moved, 2 locked and left behind -- the block is no longer one piece."),
              std::string::npos) << cp().cpMessage;
    EXPECT_TRUE(poseIsIdentity(slot(0).pose));
    for (ControlPoint& p : points()) p.hasKnown = false;
    cp().georeference();
    EXPECT_EQ(cp().cpMessage, "No control point has both a surveyed value and a pick in an open cloud.");
}

struct Adjustment : ControlPoints {
    // A bundle a - b - c (linked where they stand) with `count` surveyed points picked in it, the survey 4 cm and
    // a quarter degree off the block, the third point `bend` metres further along x; a lone cloud d with one
    // surveyed point.
    void bundle(int count, double bend = 0)
    {
        for (const char* n : {"/job/a.las", "/job/b.las", "/job/c.las", "/job/d.las"}) open(n);
        for (int i = 0; i < 3; ++i) slot(i).pose[12] = 8.0 * i;
        slot(3).pose[13] = 100;
        list->cloudLinks = {{slot(0).id, slot(1).id}, {slot(1).id, slot(2).id}};
        // relPose is the second cloud's pose seen from the first, inverse(A) * B. Both links start
        // as a shift of 8 m along x and agree exactly with the clouds as they stand.
        for (CloudLink& l : list->cloudLinks)
            l.relPose = multiplyPoses(inversePose(slot(list->slotIndexForId(l.cloudA)).pose), slot(list->slotIndexForId(l.cloudB)).pose);
        const Eigen::Matrix4d off = yawAndShiftMatrix(0.25, {0.04, -0.03, 0});
        for (int k = 0; k < count; ++k) {
            const glm::dvec3 local(1.0 + k, 2.0 * k, 0.5);
            // The points go round the three clouds, so a count of 3 gives each cloud one. A single
            // point cannot fix a cloud's turn, so the links have to carry the shape.
            const int cloud = k % 3;
            const glm::dvec3 frame = mapped(Eigen::Map<const Eigen::Matrix4d>(slot(cloud).pose.data()), local);
            pick(point("S" + std::to_string(k), mapped(off, frame) + glm::dvec3(k == 2 ? bend : 0, 0, 0)), slot(cloud), local);
        }
        pick(point("lone", {2, 101, 0}), slot(3), {2, 1, 0});
    }
};

TEST_F(Adjustment, ABundleWithEnoughPointsIsAdjustedOthersStayAndRevertPutsItBack)
{
    bundle(3);
    // Switched on only to bring out the note that the adjustment leaves scale alone.
    cp().cpSolveScale = true;
    cp().adjustToControlPoints();
    const std::string& m = cp().cpMessage;
    EXPECT_EQ(m.rfind("Adjusted 3 clouds to 3 control-point picks. Control points: RMS ", 0), 0u) << m;
    EXPECT_NE(m.find(" 2 connections updated. Bundles with too few control points were left where they are: 1"),
              std::string::npos) << m;
    EXPECT_NE(m.find("  (Solve a scale is not used here: a scan's scale is the instrument's.)"), std::string::npos) << m;
    EXPECT_EQ(app->shared.statusText(), m);
    EXPECT_NEAR(slot(3).pose[13], 100, 1e-9) << "the lone cloud stays";
    for (int k = 0; k < 3; ++k) {
        const ControlPoint& p = points()[std::size_t(k)];
        // The picks start between 3 and 6 cm from their surveyed places, so 5 mm cannot be met by
        // leaving the clouds where they are.
        EXPECT_LT(glm::length(framePick(p, 0) - p.known), 0.005) << k;
        EXPECT_GE(p.residual3d, 0);
    }
    EXPECT_EQ(points()[3].residual3d, -1);
    EXPECT_NE(slot(0).pose[12], 0);
    // The links took the new shapes.
    const PoseMatrix rel = multiplyPoses(inversePose(slot(0).pose), slot(1).pose);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(list->cloudLinks[0].relPose[std::size_t(i)], rel[std::size_t(i)], 1e-12);
    // This goes through the registration part's own revert; the next test takes an adjustment back
    // through the command history instead.
    app->registrationPart.revertLastSolve();
    EXPECT_NEAR(slot(0).pose[12], 0, 1e-9);
    EXPECT_NEAR(slot(2).pose[12], 16, 1e-9);
}

TEST_F(Adjustment, RefusalsAndTheStaleLinksOfAnUndoneAdjustment)
{
    // Moving the block as one piece cannot meet a half-metre bend, so the adjustment has to change
    // the shape between the clouds. The stale links further down depend on that change.
    bundle(3, 0.5);
    // Leaves the bundle two surveyed picks, one short of the three the refusal asks for.
    points()[2].used = false;
    cp().cpLevelled = false;
    cp().adjustToControlPoints();
    EXPECT_EQ(cp().cpMessage, "No bundle has three surveyed control points picked in its clouds -- that is what holds it in place.");
    points()[2].used = true;
    cp().cpLevelled = true;
    cp().adjustToControlPoints();
    EXPECT_EQ(cp().cpMessage.rfind("Adjusted 3 clouds to 3 control-point picks.", 0), 0u) << cp().cpMessage;
    EXPECT_EQ(cp().cpMessage.find("older shape"), std::string::npos);
    ASSERT_TRUE(app->commands.undoRedo(true));
    EXPECT_NEAR(slot(0).pose[12], 0, 1e-9) << "one undo for the whole adjustment";
    EXPECT_NEAR(slot(2).pose[12], 16, 1e-9);
    // The undo put the clouds back, but the links kept the shape the adjustment had given them.
    // This run finds the two at odds, goes by the clouds and says so.
    cp().adjustToControlPoints();
    EXPECT_NE(cp().cpMessage.find(" had kept an older shape than the clouds (an undone adjustment or solve) -- the "
                                  "clouds as they stood were used."),
              std::string::npos) << cp().cpMessage;

    for (CloudSlot& s : list->clouds) s.locked = true;
    cp().cpMoveLocked = false;
    cp().adjustToControlPoints();
    EXPECT_EQ(cp().cpMessage, "Adjustment failed: every cloud is fixed.");
    // The clouds are still locked here, so the message also shows that missing control points are
    // reported ahead of fixed clouds.
    for (ControlPoint& p : points()) p.used = false;
    cp().adjustToControlPoints();
    EXPECT_EQ(cp().cpMessage, "No control point has both a surveyed value and a pick in an open cloud.");
}

TEST_F(ControlPoints, TheResidualTableKeepsALongNameWhole)
{
    const std::string name = "BENCHMARK_" + std::string(180, 'x') + "_END";
    ControlPoint& p = point(name, {1, 2, 3});
    // The table prints the stored values as they are, with four decimals: the differences carry a
    // sign, the 3D length does not.
    p.residual = {0.001, -0.002, 0.003};
    p.residual3d = 0.0037;
    EXPECT_EQ(controlResidualTable(points()), "Name\tdX\tdY\tdZ\t3D\n" + name + "\t+0.0010\t-0.0020\t+0.0030\t0.0037\n");
}

TEST_F(ControlPoints, RegisterAndSolveTakesThePanelsAccuraciesAndItsBlunderChoice)
{
    // What the solve hands the adjustment when Use control points is on: the panel's three accuracies and its
    // Down-weight a blunder, not the adjustment's own defaults.
    open("/job/a.las");
    open("/job/b.las");
    RegistrationPart& reg = app->registrationPart;
    reg.settings.useControlPoints = true;
    // The two cases differ in every value, so fixed defaults could not pass both.
    const struct {
        float h, v, link;
        bool robust;
    } cases[] = {{0.05f, 0.08f, 0.003f, false}, {0.002f, 0.3f, 0.2f, true}};
    for (const auto& c : cases) {
        cp().cpSigmaH = c.h;
        cp().cpSigmaV = c.v;
        cp().cpSigmaLink = c.link;
        cp().cpRobust = c.robust;
        std::vector<int> slots;
        const PoseGraphInputs in = poseGraphInputs(reg, slots);
        // The panel keeps floats, and 0.05f widened to double is not the double 0.05, so the
        // expected value is widened in the same way.
        EXPECT_DOUBLE_EQ(in.sigmaH, double(c.h));
        EXPECT_DOUBLE_EQ(in.sigmaV, double(c.v));
        EXPECT_DOUBLE_EQ(in.sigmaLink, double(c.link));
        EXPECT_EQ(in.robustControl, c.robust);
        // poseGraphInputs also fills slots with the clouds that take part, here both open ones in
        // list order.
        EXPECT_EQ(slots, (std::vector<int>{0, 1}));
    }
}

}  // namespace
}  // namespace zelt
