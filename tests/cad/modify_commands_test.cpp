// The selection-set modify commands: what the golden drawings do not show (radii, text heights, shared
// points, undo steps, refusals, previews, objects).
#include <cmath>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "cad/cad_console.h"
#include "cad/cmd_modify_shared.h"
#include "cad_session.h"

namespace zelt {
namespace {

using test::CadSession;

// Plays the modify commands as a user would, with a selection, typed lines and clicks, and then
// looks at the drawing, the console history and the undo depth. Starting geometry is put in
// outside the commands and adds no undo step, so the depth counts what the commands recorded. The
// helpers that read the drawing take stateMutex themselves and return copies, so a test must not
// hold that lock while calling them or typing. A finished command can leave the selection empty,
// so tests that run several select again before each.
void run(CadSession& s, std::initializer_list<const char*> lines)
{
    for (const char* l : lines) s.type(l);
}

// editDrawing expects a callback that says whether it changed something. This wrapper answers
// true, so the setup lambdas need not return a value.
template <class Fn>
void change(CadSession& s, Fn&& fn)
{
    s.vr.editDrawing([&](draw::Drawing& d) {
        fn(d);
        return true;
    });
}

// A missing point comes back as NaN, which equals nothing and is near nothing, so the comparison
// fails where the point was expected.
glm::dvec3 pointOf(CadSession& s, std::uint32_t id)
{
    std::lock_guard lock(s.vr.stateMutex);
    const draw::DrawPoint* p = s.vr.drawing.findPoint(id);
    return p ? p->p : glm::dvec3(NAN);
}

// The copy stays valid after the lock is released, when a pointer into the entity list might not.
// An unknown id gives a default entity, so a wrong id shows up as unexpected values.
draw::Entity entityOf(CadSession& s, std::uint32_t id)
{
    std::lock_guard lock(s.vr.stateMutex);
    const draw::Entity* e = s.vr.drawing.findEntity(id);
    return e ? *e : draw::Entity{};
}

// Looks for the whole line, exactly as printed, anywhere in the history. It suits messages that
// are followed by another prompt, where lastLine() would miss them.
bool historyHas(const CadSession& s, const std::string& line)
{
    for (const std::string& h : s.console.history)
        if (h == line) return true;
    return false;
}

// The standalone flag makes this a point in its own right, which can be selected and is counted by
// the commands beside the entities.
std::uint32_t standalonePoint(CadSession& s, const glm::dvec3& p)
{
    std::uint32_t id = 0;
    change(s, [&](draw::Drawing& d) {
        id = d.createPoint(p, "0", nullptr, draw::kPointStandalone | draw::kPointColourByLayer);
    });
    return id;
}

TEST(ModifyTable, NamesAndAliasesFindTheirRows)
{
    // Lookup accepts lower case, as the first entry shows, and short names are aliases of their
    // own: S is STRETCH, while SCALE needs SC.
    const std::pair<const char*, const char*> cases[] = {
        {"e", "ERASE"},      {"DEL", "ERASE"},  {"M", "MOVE"},       {"CP", "COPY"},        {"CO", "COPY"},
        {"RO", "ROTATE"},    {"SC", "SCALE"},   {"MI", "MIRROR"},    {"S", "STRETCH"},      {"AR", "ARRAY"},
        {"ARR", "ARRAYRECT"}, {"ARP", "ARRAYPOLAR"}, {"AL", "ALIGN"}, {"PAINTER", "MATCHPROP"}, {"X", "EXPLODE"},
        {"J", "JOIN"},       {"SEL", "SELECT"},
    };
    for (const auto& [typed, name] : cases) {
        const CadCmdDef* row = findCadCommand(typed);
        ASSERT_NE(row, nullptr) << typed;
        EXPECT_STREQ(row->name, name) << typed;
        EXPECT_NE(row->make(), nullptr) << typed;
    }
    // The modify rows stand together in this order (HELP lists them so), each once.
    const char* order[] = {"ERASE",  "MOVE",         "COPY",     "ROTATE", "SCALE",     "MIRROR",
                           "OFFSET", "TRIM",         "EXTEND",   "FILLET", "CHAMFER",   "STRETCH",
                           "BREAK",  "BREAKATPOINT", "LENGTHEN", "ARRAY",  "ARRAYRECT", "ARRAYPOLAR",
                           "ALIGN",  "MATCHPROP",    "EXPLODE",  "JOIN",   "SELECT"};
    const std::vector<CadCmdDef>& table = cadCommandTable();
    // Skip the rows before ERASE; from there the names must follow without a gap. If ERASE were
    // missing, the index would reach the table's size and the assertion would stop the test before
    // it reads past the end.
    std::size_t at = 0;
    while (at < table.size() && std::string(table[at].name) != "ERASE") ++at;
    for (const char* name : order) {
        ASSERT_LT(at, table.size()) << name;
        EXPECT_STREQ(table[at++].name, name);
    }
    // The first pass sees only one run of rows. This one counts over the whole table, so a second
    // row with the same name elsewhere is found.
    for (const char* name : order) {
        int rows = 0;
        for (const CadCmdDef& row : table) rows += std::string(row.name) == name;
        EXPECT_EQ(rows, 1) << name;
    }
}

TEST(EraseCmd, CountsEntitiesAndPointsAndReportsARefusedDeleteAsARefusal)
{
    {
        CadSession s;
        std::vector<unsigned> lines;
        for (int i = 0; i < 3; ++i) lines.push_back(s.addLine({0, double(i), 0}, {1, double(i), 0}));
        // Three lines and two standalone points make the 5 of the message; the end points of the
        // lines are not counted. The whole delete is one undo step.
        const std::vector<unsigned> points{standalonePoint(s, {5, 5, 0}), standalonePoint(s, {6, 5, 0})};
        s.ctx.select(lines, points);
        s.type("ERASE");
        EXPECT_EQ(s.lastLine(), "5 erased");
        EXPECT_EQ(s.entityCount(), 0u);
        EXPECT_EQ(s.undoDepth(), 1u);
    }
    {
        CadSession s;
        const unsigned line = s.addLine({0, 0, 0}, {1, 0, 0});
        // The view now turns the delete down. The command must pass on the refusal and not claim a
        // count, and neither the drawing nor the undo depth may change.
        s.view.refuseDelete = true;
        s.ctx.select({line}, {});
        s.type("E");
        EXPECT_TRUE(historyHas(s, "That is a part of an object picked on its own -- open the object to delete it."));
        EXPECT_EQ(s.lastLine(), "Nothing erased.");
        EXPECT_FALSE(historyHas(s, "1 erased"));
        EXPECT_EQ(s.entityCount(), 1u);
        EXPECT_EQ(s.undoDepth(), 0u);
    }
}

TEST(CopyCmd, AnArrayIsOneUndoStepAndTheNextPointCopiesOnce)
{
    CadSession s;
    const unsigned line = s.addLine({0, 0, 0}, {0, 1, 0});
    s.ctx.select({line}, {});
    // Here the 4 includes the original, so three copies are made. The last point gives the step
    // from one item to the next, which puts them at x = 1, 2 and 3.
    run(s, {"COPY", "0,0", "A", "4", "1,0"});
    EXPECT_EQ(s.entityCount(), 4u);
    EXPECT_EQ(s.undoDepth(), 1u);
    {
        std::lock_guard lock(s.vr.stateMutex);
        const auto& es = s.vr.drawing.entities;
        // Entity 0 is the original, so the copies start at index 1 and the index equals the
        // expected x.
        for (std::size_t i = 1; i < es.size(); ++i)
            EXPECT_EQ(s.vr.drawing.findPoint(es[i].pts[0])->p, glm::dvec3(double(i), 0, 0));
    }
    s.type("0,3");  // the count went back to 0
    EXPECT_EQ(s.entityCount(), 5u);
    EXPECT_EQ(s.undoDepth(), 2u);
    s.type("");
    EXPECT_FALSE(s.console.running);
}

TEST(TypedCount, RoundsAndBoundsInDoubleBeforeConverting)
{
    struct Case {
        double x;
        bool ok;
        int value;
    };
    // The bounds are 2 and 100000. Values below are raised, so -2.5 gives 2, but values above are
    // refused: 100000.4 rounds to 100000 and passes, while 100000.5 rounds to 100001. Converting
    // 1e12 or NaN straight to int would be undefined behaviour, so the check has to come before
    // the conversion.
    const Case cases[] = {
        {2.5, true, 3},        {-2.5, true, 2},     {1, true, 2},        {0, true, 2},
        {100000, true, 100000}, {100000.4, true, 100000}, {100000.5, false, 0}, {1e12, false, 0},
        {1e300, false, 0},     {NAN, false, 0},     {INFINITY, false, 0}, {-1e300, true, 2},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows up a success that never wrote its result.
        int n = -1;
        std::string why;
        EXPECT_EQ(typedCount(c.x, 2, kArrayMaxItems, n, &why), c.ok) << c.x;
        if (c.ok) EXPECT_EQ(n, c.value) << c.x;
        else EXPECT_FALSE(why.empty());
    }
}

TEST(ScaleAndRotate, RadiiAndTextHeightsFollowTheScaleOnly)
{
    CadSession s;
    std::uint32_t circle = 0, text = 0;
    change(s, [&](draw::Drawing& d) {
        circle = d.addCircle(d.createPoint({1, 0, 0}, "0"), 2.0, {0, 0, 1}, "0");
        text = d.addText(draw::KindText, d.createPoint({3, 0, 0}, "0"), "A", 0.5, 0, {0, 0, 1}, 0, 0, "0");
    });
    s.ctx.select({circle, text}, {});
    // A quarter turn about the origin takes the circle's centre from (1, 0) to (0, 1) and must
    // leave the radius alone.
    run(s, {"ROTATE", "0,0", "90"});
    EXPECT_DOUBLE_EQ(entityOf(s, circle).r, 2.0);
    EXPECT_NEAR(pointOf(s, entityOf(s, circle).pts[0]).y, 1.0, 1e-12);
    s.ctx.select({circle, text}, {});
    // Both -2 and 0 are refused while the command keeps asking, and only the final 2 is applied:
    // the radius goes from 2 to 4 and the text height from 0.5 to 1. The refused factors add no
    // undo step, so ROTATE and SCALE make two.
    run(s, {"SCALE", "0,0", "-2", "0", "2"});
    EXPECT_TRUE(historyHas(s, "The scale must be more than 0."));
    EXPECT_DOUBLE_EQ(entityOf(s, circle).r, 4.0);
    EXPECT_DOUBLE_EQ(entityOf(s, text).th, 1.0);
    EXPECT_EQ(s.undoDepth(), 2u);
    // Reference 0 is taken as 1e-12: a new length of 1e-12 then keeps the size.
    s.ctx.select({circle}, {});
    run(s, {"SCALE", "0,0", "R", "0", "1e-12"});
    EXPECT_NEAR(entityOf(s, circle).r, 4.0, 1e-9);
}

TEST(MoveCmd, SharedPointsStaySharedAndAPointOnASelectedLineMovesOnce)
{
    CadSession s;
    std::uint32_t a = 0, b = 0, shared = 0;
    change(s, [&](draw::Drawing& d) {
        // This point can be reached three ways: through each line and through the selection
        // itself. A move by 2 must take it from x = 1 to 3; moving it once for each way would end
        // at 7.
        shared = d.createPoint({1, 0, 0}, "0", nullptr, draw::kPointStandalone | draw::kPointColourByLayer);
        a = d.addLine(d.createPoint({0, 0, 0}, "0"), shared, "0");
        b = d.addLine(shared, d.createPoint({1, 1, 0}, "0"), "0");
    });
    s.ctx.select({a, b}, {shared});
    run(s, {"COPY", "0,0", "0,5", ""});
    {
        std::lock_guard lock(s.vr.stateMutex);
        const auto& es = s.vr.drawing.entities;
        ASSERT_EQ(es.size(), 4u);
        EXPECT_EQ(es[2].pts[1], es[3].pts[0]);  // the copies share one copied point
    }
    s.ctx.select({a, b}, {shared});
    run(s, {"MOVE", "0,0", "2,0"});
    EXPECT_EQ(pointOf(s, shared), glm::dvec3(3, 0, 0));
    // MOVE leaves nothing selected when it is done.
    EXPECT_EQ(s.ctx.selectedEntities().size(), 0u);
}

TEST(MoveCmd, ADistanceNeedsACursorOffTheBasePoint)
{
    CadSession s;
    const unsigned line = s.addLine({0, 0, 0}, {1, 0, 0});
    s.ctx.select({line}, {});
    run(s, {"MOVE", "0,0", "5"});  // no cursor: ignored
    EXPECT_EQ(pointOf(s, entityOf(s, line).pts[0]), glm::dvec3(0, 0, 0));
    s.console.cursorValid = true;
    s.console.cursor = {0, 0, 0};
    // A distance needs a direction, taken from the base point to the cursor. Here that has length
    // 0, so the number is dropped and the command stays open.
    s.console.running->number(s.ctx, 5);  // the cursor on the base point: ignored
    EXPECT_TRUE(s.console.running);
    // Only the direction of the cursor counts: it is 10 away, but the line moves by the typed 5.
    s.console.cursor = {0, 10, 0};
    s.console.running->number(s.ctx, 5);
    EXPECT_EQ(pointOf(s, entityOf(s, line).pts[0]), glm::dvec3(0, 5, 0));
}

TEST(ModifyPreviews, MoveRotateScaleAndMirrorShowTheirTransform)
{
    CadSession s;
    const unsigned line = s.addLine({1, 0, 0}, {2, 0, 0});
    struct Case {
        std::vector<const char*> input;
        glm::dvec3 cursor;
        glm::dvec3 image;  // where (1,0,0) goes
        const char* readout;
    };
    // The cursor stands for the next input. For ROTATE it lies at 90 degrees, and a reference of
    // 45 leaves a turn of 45. For SCALE its distance of 2 from the base is the factor. For MIRROR
    // it completes a mirror line along the y axis, so x = 1 goes to -1.
    const Case cases[] = {
        {{"MOVE", "0,0"}, {3, 4, 0}, {4, 4, 0}, ""},
        {{"ROTATE", "0,0"}, {0, 7, 0}, {0, 1, 0}, "90.00\xc2\xb0"},
        {{"ROTATE", "0,0", "R", "45"}, {0, 7, 0}, {std::sqrt(0.5), std::sqrt(0.5), 0}, "45.00\xc2\xb0"},
        {{"SCALE", "0,0"}, {0, 2, 0}, {2, 0, 0}, "x 2.0000"},
        {{"MIRROR", "0,0"}, {0, 1, 0}, {-1, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        s.ctx.select({line}, {});
        s.type(c.input[0]);
        for (std::size_t i = 1; i < c.input.size(); ++i) s.type(c.input[i]);
        ASSERT_TRUE(s.console.running) << c.input[0];
        CadPreview p;
        s.console.running->preview(s.ctx, &c.cursor, p);
        // A preview names the entities it would move and hands over a transform for them. The same
        // line serves each case, so previewing must not edit it.
        ASSERT_EQ(p.moving, std::vector<unsigned>{line}) << c.input[0];
        const glm::dvec3 image(p.xform * glm::dvec4(1, 0, 0, 1));
        EXPECT_NEAR(glm::length(image - c.image), 0, 1e-12) << c.input[0];
        EXPECT_EQ(p.readout, c.readout) << c.input[0];
        // End the command without applying it, so the next case starts from the same line and an
        // idle console.
        s.console.cancel(s.ctx);
    }
}

TEST(ModifyCommands, TurnsMirrorsAndArraysStayInATiltedDrawingPlane)
{
    const double t = 0.9;
    // The plane is tilted by 0.9 radians about the x axis: n is its normal, and v is the direction
    // in the plane at right angles to x.
    const glm::dvec3 n{0, -std::sin(t), std::cos(t)}, v{0, std::cos(t), std::sin(t)};
    struct Case {
        std::vector<const char*> input;
        glm::dvec3 expected;  // a point the result must contain
    };
    // The line starts as x = 1 to 2, and v takes the part that y has in a flat plane. A quarter
    // turn brings (2, 0, 0) to 2v, the second row of the grid lies 3v away, and the last of four
    // polar items is turned by 270 degrees, to -2v. Using the world's z axis instead would push
    // these points off the plane.
    const Case cases[] = {
        {{"ROTATE", "0,0,0", "90"}, 2.0 * v},
        {{"MIRROR", "0,0,0", "1,0,0", "Y"}, {2, 0, 0}},  // the line lies on the mirror line
        {{"MIRROR", "0,0,0", "0,1,0", "Y"}, {-2, 0, 0}},  // a line off the plane: the mirror holds it and the normal
        {{"ARRAYRECT", "1", "2", "1", "3", "N"}, glm::dvec3(1, 0, 0) + 3.0 * v},
        {{"ARRAYPOLAR", "0,0,0", "4", "360", "Y", "N"}, -2.0 * v},
    };
    for (const Case& c : cases) {
        CadSession s;
        {
            std::lock_guard lock(s.vr.workPlanesMutex);
            WorkPlane plane;
            // The sixteen values are four groups of four: the x direction, v, the normal and the
            // origin.
            plane.frame = {1, 0, 0, 0, 0, std::cos(t), std::sin(t), 0, n.x, n.y, n.z, 0, 0, 0, 0, 1};
            s.vr.workPlanes.push_back(plane);
            // Index 0 is the plane just added only because the list was empty before. The block
            // then lets go of the lock before the commands run.
            s.vr.activePlane = 0;
        }
        const unsigned line = s.addLine({1, 0, 0}, {2, 0, 0});
        s.ctx.select({line}, {});
        for (const char* l : c.input) s.type(l);
        EXPECT_FALSE(s.console.running) << c.input[0];
        std::lock_guard lock(s.vr.stateMutex);
        bool found = false;
        for (const draw::DrawPoint& p : s.vr.drawing.points) {
            // This covers the original points as well as the new ones; besides, at least one point
            // must match the expected place.
            EXPECT_NEAR(glm::dot(p.p, n), 0, 1e-9) << c.input[0];
            found = found || glm::length(p.p - c.expected) < 1e-9;
        }
        EXPECT_TRUE(found) << c.input[0] << " " << c.input[1];
    }
}

TEST(MirrorCmd, ALineAlongThePlaneNormalMirrorsNothing)
{
    CadSession s;
    const unsigned line = s.addLine({1, 0, 0}, {2, 0, 0});
    s.ctx.select({line}, {});
    // The mirror plane is made from the mirror line and the drawing plane's normal. With the line
    // along z both are the same direction and give no plane, so the command finishes without a
    // copy or an undo step.
    run(s, {"MIRROR", "0,0,0", "0,0,5", ""});
    EXPECT_EQ(s.entityCount(), 1u);
    EXPECT_EQ(s.undoDepth(), 0u);
    EXPECT_FALSE(s.console.running);
}

TEST(AlignTransform, PairsGiveMovesTurnsAndRefusals)
{
    glm::dmat4 m;
    double f = 0;
    // one pair: a move
    ASSERT_TRUE(alignTransform({{1, 1, 0}}, {{4, 5, 6}}, 1, true, m, f));
    // The pair moves (1, 1, 0) to (4, 5, 6), a shift of (3, 4, 6), so (2, 1, 0) goes to (5, 5, 6).
    EXPECT_EQ(glm::dvec3(m * glm::dvec4(2, 1, 0, 1)), glm::dvec3(5, 5, 6));
    // opposite directions: a half turn, S1 onto D1
    ASSERT_TRUE(alignTransform({{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {-3, 0, 0}}, 2, false, m, f));
    // Opposite directions have a cross product of zero, so it cannot supply the axis of the turn;
    // this case needs an axis chosen in another way.
    EXPECT_NEAR(glm::length(glm::dvec3(m * glm::dvec4(2, 0, 0, 1)) - glm::dvec3(-2, 0, 0)), 0, 1e-12);
    // The target pair is 3 long against 1, but scaling is off here, so the factor must be exactly
    // 1. With scaling on, the next call gives 3 / 1 = 3.
    EXPECT_EQ(f, 1.0);
    ASSERT_TRUE(alignTransform({{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {-3, 0, 0}}, 2, true, m, f));
    EXPECT_DOUBLE_EQ(f, 3.0);
    // three pairs: a frame to frame turn
    ASSERT_TRUE(alignTransform({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 1, 1}, {1, 2, 1}, {1, 1, 2}}, 3, false, m, f));
    // The frame turns x into y and y into z, so z must become x. Adding the new origin (1, 1, 1)
    // takes (0, 0, 1) to (2, 1, 1).
    EXPECT_NEAR(glm::length(glm::dvec3(m * glm::dvec4(0, 0, 1, 1)) - glm::dvec3(2, 1, 1)), 0, 1e-12);
    // no placement
    EXPECT_FALSE(alignTransform({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 3, false, m, f));
    // Two equal source points give no direction. In the call before, the three source points lie
    // on one line and give no plane.
    EXPECT_FALSE(alignTransform({{0, 0, 0}, {0, 0, 0}}, {{0, 0, 0}, {1, 0, 0}}, 2, false, m, f));
    EXPECT_FALSE(alignTransform({}, {}, 0, false, m, f));
}

TEST(ArrayCmd, AssociativeGroupsTheSelectionAndCopiesTheObject)
{
    CadSession s;
    const unsigned line = s.addLine({0, 0, 0}, {1, 0, 0});
    s.ctx.select({line}, {});
    // The answers are 2 columns, 1 row, a column spacing of 5, the offered row spacing, and yes to
    // linked copies.
    run(s, {"ARRAYRECT", "2", "1", "5", "", "Y"});
    EXPECT_EQ(s.lastLine(), "Array: 2 items (linked copies)");
    std::uint32_t firstObject = 0;
    {
        std::lock_guard lock(s.vr.stateMutex);
        const draw::Drawing& d = s.vr.drawing;
        ASSERT_EQ(d.objects.size(), 2u);
        ASSERT_EQ(d.entities.size(), 2u);
        EXPECT_NE(d.entities[0].ob, 0u);
        EXPECT_NE(d.entities[1].ob, 0u);
        EXPECT_NE(d.entities[0].ob, d.entities[1].ob);
        EXPECT_NE(d.objects[0].df, 0u);
        EXPECT_EQ(d.objects[0].df, d.objects[1].df);
        firstObject = d.entities[0].ob;
        EXPECT_TRUE(d.check());
    }
    EXPECT_EQ(s.undoDepth(), 2u);  // the grouping, then the copies
    // The selection touching exactly one object is copied as it is, without a new grouping.
    std::vector<std::uint32_t> inside;
    {
        std::lock_guard lock(s.vr.stateMutex);
        // Only the entities are wanted, so the last list is passed as null.
        s.vr.drawing.objectContents(firstObject, &inside, nullptr);
    }
    s.ctx.select(std::vector<unsigned>(inside.begin(), inside.end()), {});
    run(s, {"ARRAYPOLAR", "0,0", "2", "90", "Y", "Y"});
    std::lock_guard lock(s.vr.stateMutex);
    // Two objects were there and the polar array adds one copy, making 3; another grouping would
    // have added an object of its own.
    EXPECT_EQ(s.vr.drawing.objects.size(), 3u);
}

TEST(ArrayCmd, ACopyFreeArrayRecordsNoStepButStillReports)
{
    CadSession s;
    const unsigned line = s.addLine({0, 0, 0}, {1, 0, 0});
    s.ctx.select({line}, {});
    // One column and one row leave only the original, so there is nothing to record, yet the
    // command still reports its one item.
    run(s, {"ARRAYRECT", "1", "1", "1", "1", "N"});
    EXPECT_EQ(s.lastLine(), "Array: 1 items");
    EXPECT_EQ(s.undoDepth(), 0u);
    s.ctx.select({line}, {});
    // Each number is acceptable on its own; it is their product that goes over the limit of
    // 100,000, and 10 rows would just have reached it.
    run(s, {"ARRAYRECT", "10000", "11"});  // 110,000 items: refused, the rows are asked again
    EXPECT_EQ(s.lastLine(), "Enter the number of rows <3>:");
    EXPECT_EQ(s.entityCount(), 1u);
}

TEST(StretchCmd, ObjectsMoveOnlyWhenWhollyInside)
{
    CadSession s;
    std::uint32_t inner = 0, half = 0;
    change(s, [&](draw::Drawing& d) {
        // The window clicked below runs from (-1, -1) to (2, 6). This line is wholly inside, while
        // the next has its end at x = 9 outside.
        const std::uint32_t l1 = d.addLine(d.createPoint({0, 0, 0}, "0"), d.createPoint({1, 0, 0}, "0"), "0");
        const std::uint32_t l2 = d.addLine(d.createPoint({0, 5, 0}, "0"), d.createPoint({9, 5, 0}, "0"), "0");
        inner = d.createObject({l1}, {}, "inner", {0, 0, 0});
        half = d.createObject({l2}, {}, "half", {0, 5, 0});
    });
    ASSERT_NE(inner, 0u);
    ASSERT_NE(half, 0u);
    s.type("STRETCH");
    s.click(-1, -1);
    s.click(2, 6);
    EXPECT_EQ(s.lastLine(), "Specify base point:");
    // The window holds three end points, but the one of the half-covered object is left out, so
    // only 2 are to move.
    EXPECT_TRUE(historyHas(s, "2 Point(s) to move"));
    run(s, {"0,0", "0,1"});
    std::lock_guard lock(s.vr.stateMutex);
    const draw::Drawing& d = s.vr.drawing;
    EXPECT_EQ(d.findPoint(d.entities[0].pts[0])->p, glm::dvec3(0, 1, 0));
    EXPECT_EQ(d.findPoint(d.entities[0].pts[1])->p, glm::dvec3(1, 1, 0));
    EXPECT_EQ(d.findPoint(d.entities[1].pts[0])->p, glm::dvec3(0, 5, 0));
}

TEST(StretchCmd, PreviewShowsLinesWithTheirTakenEndsMoved)
{
    CadSession s;
    s.addLine({0, 0, 0}, {4, 0, 0});
    s.addLine({10, 10, 0}, {11, 10, 0});
    s.type("STRETCH");
    // The window takes only the end at (4, 0). The second line has no end inside, so it must not
    // appear in the preview.
    s.click(3, -1);
    s.click(5, 1);
    s.type("4,0");
    const glm::dvec3 cursor{6, 1, 0};
    CadPreview p;
    s.console.running->preview(s.ctx, &cursor, p);
    ASSERT_EQ(p.segments.size(), 1u);
    EXPECT_EQ(p.segments[0].first, glm::dvec3(0, 0, 0));
    // From the base (4, 0) to the cursor (6, 1) is a shift of (2, 1), which moves the taken end
    // while the other stays at the origin.
    EXPECT_EQ(p.segments[0].second, glm::dvec3(6, 1, 0));
}

TEST(ExplodeCmd, ObjectsComeApartAndPolylinesBecomeLines)
{
    CadSession s;
    std::uint32_t inObject = 0, poly = 0;
    change(s, [&](draw::Drawing& d) {
        inObject = d.addLine(d.createPoint({0, 5, 0}, "0"), d.createPoint({1, 5, 0}, "0"), "0");
        d.createObject({inObject}, {}, "group", {0, 5, 0});
        std::vector<std::uint32_t> ids;
        // The points alternate between y = 0 and 1, so no two neighbouring segments run in the
        // same direction.
        for (int i = 0; i < 5; ++i) ids.push_back(d.createPoint({double(i), double(i % 2), 0}, "0"));
        poly = d.addPolyline(ids, false, "0");
    });
    s.ctx.select({inObject, poly}, {});
    s.type("EXPLODE");
    EXPECT_EQ(s.lastLine(), "1 object(s), polylines into 4 lines");
    EXPECT_TRUE(historyHas(s, "Object 'group' exploded -- what was in it is still selected, one level up"));
    std::lock_guard lock(s.vr.stateMutex);
    EXPECT_TRUE(s.vr.drawing.objects.empty());
    // The object's line survives the loss of its object, and the polyline's 5 points give 4 lines
    // that replace it: 1 + 4 = 5.
    EXPECT_EQ(s.vr.drawing.entities.size(), 5u);
}

}  // namespace
}  // namespace zelt
