// Modifier stacks in the real window: Shift+A adds a cube at the 3D cursor, the Modifiers section of Properties
// adds Subdivision in one undo step and the pump shows its result (listed in the Outliner with its mark) and hides
// the source (its eye shut in Layers), a Count of 5000 typed into an Array stores 1000, Apply all bakes it with one
// Ctrl+Z taking it back, and Shift+D then Esc leaves the drawing as it was (tried on the new cube). Ctrl+A's Apply
// pop-up bakes a plane's stack picked by its result in the Outliner, and Alt+D makes a linked copy that takes a line
// drawn into the object it was copied from. A project whose cube's shrinkwrap would search past its budget opens
// beside a cloud and says what was kept while the window goes on. The drawing is read back through the assistant link.
#include "app/assistant_calls.h"
#include "app/automation_client.h"
#include "app/gui_driving.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "cloud/formats/las_writer.h"
#include "model/mesh_geom.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <mutex>
#include <random>
#include <regex>
#include <string>
#include <vector>

namespace zelt {
namespace {

using test::Rect;

struct ModifiersUi : test::Ui {
    bool choose(const std::string& label, bool contains = false)
    {
        Rect r;
        return waitFor(label, &r, 0, contains) && send("mousemove " + r.centre() + " click 1");
    }
    // Properties in front, showing the selected object's section, scrolled to the item (the Modifiers section
    // sits below the object's placement rows).
    bool properties(const std::string& label, Rect& r)
    {
        return showFromMenu("View", "Properties", "##objshown") && scrollIntoView(label, r);
    }
    bool clickInProperties(const std::string& label)
    {
        Rect r;
        if (!properties(label, r) || !find(label, r)) return false;
        // An item turned into sight from above can still lie half under the panel's top edge: one more notch.
        Rect clip;
        for (int notch = 0; notch < 4 && windowClip(r, clip) && (r.y < clip.y || r.y + r.h > clip.y + clip.h); ++notch) {
            if (!send("mousemove " + r.centre() + " click " + (r.y < clip.y ? "4" : "5"))) return false;
            test::settleFrames(pipe, 3);
            if (!find(label, r)) return false;
        }
        // A window over the panel (the command history a LIST opened) takes the click: the panel's rows are turned
        // down under it, the wheel over the panel's foot, until the pointer on the item is over Properties.
        for (int notch = 0; notch < 12 && windowClip(r, clip); ++notch) {
            if (!send("mousemove " + r.centre())) return false;
            if (ask(R"({"cmd":"windows"})").find(R"("hovered_window":"##dock-)") != std::string::npos) break;
            if (!send("mousemove " + std::to_string(r.x + 4) + " " + std::to_string(clip.y + clip.h - 8) + " click 4"))
                return false;
            test::settleFrames(pipe, 3);
            if (!find(label, r)) return false;
        }
        return send("mousemove " + r.centre() + " click 1");
    }
    bool says(const std::string& part) { return waitFor(part, nullptr, 0, true); }
    // A docked panel brought to the front from the View menu until `shows`, an item of it, is there: the command
    // history a LIST opened lies over the panels' tabs. A busy frame can miss a press, so the menu is tried again;
    // a panel drawn already is left as it is (its entry would hide it).
    bool panelFromViewMenu(const std::string& panel, const std::string& shows)
    {
        constexpr int kTries = 5;
        Rect drawn;
        for (int attempt = 0; attempt < kTries && !test::pastTestDeadline(); ++attempt)
            if (panelDrawn(panel, drawn) ||
                (chooseViewEntry(panel) && panelDrawnWithin(panel, attempt == kTries - 1 ? -1 : 40, drawn)))
                return waitFor(shows);
        return false;
    }
    // Whether the eye on the object's row in Layers reads `open`, once it does (or after twenty frames).
    bool eyeReads(const std::string& object, bool open)
    {
        const int until = test::frameNumber(pipe) + 20;
        do {
            Rect row;
            if (!find("   " + object + "##oname", row)) continue;
            for (const Rect& eye : rows("##ovis"))
                if (std::abs(eye.y + eye.h / 2 - (row.y + row.h / 2)) <= row.h / 2 && eye.checked() == open)
                    return true;
            nudge();
        } while (test::frameNumber(pipe) < until && !test::pastTestDeadline());
        return false;
    }
};

// The drawing's counts as the assistant link reports them.
struct Counts {
    double faces = -1, entities = -1, undo = -1;
    std::string objects;
};

Counts counts()
{
    const JsonValue state = test::callAssistantTool("zelta_state", R"({"objects":50})");
    const JsonValue& drawing = state.get("drawing");
    Counts c;
    c.faces = drawing.get("faces").number(-1);
    c.entities = drawing.get("entities").number(-1);
    c.undo = drawing.get("undo_steps").number(-1);
    for (const JsonValue& o : drawing.get("objects").items) c.objects += o.get("name").asString() + ";";
    return c;
}

// Waits (frame by frame) until the drawing has that many faces; the last counts read go to `seen`.
bool facesBecome(test::Ui& ui, double faces, Counts& seen)
{
    while (!test::pastTestDeadline()) {
        seen = counts();
        if (seen.faces == faces) return true;
        test::settleFrames(ui.pipe, 2);
    }
    return false;
}

TEST(ModifiersGui, CubeSubdivisionArrayApplyUndoAndDuplicate)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ModifiersUi ui;
    Rect drawing;
    ASSERT_NO_FATAL_FAILURE(test::startOnCube(dir, 20000, app, ui, drawing, test::assistantLinkEnv("zeltamods")));
    const std::string centre = drawing.centre();
    // The cloud's centre is the view's, far from the world origin where the 3D cursor goes.
    // From the command search, as Shift+S's pie offers it.
    ASSERT_TRUE(ui.send("mousemove " + centre + " keydown ctrl key k keyup ctrl"));
    ASSERT_TRUE(ui.waitFor("##q", nullptr, 0, true)) << "the search opened: " << ui.last;
    ASSERT_TRUE(test::waitTextInput(ui.pipe));
    ASSERT_TRUE(ui.send("type --delay 40 'cursor to world origin'"));
    ASSERT_TRUE(ui.waitFor("Cursor to world origin", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.send("key Return"));
    ASSERT_TRUE(ui.says("3D cursor to the world origin")) << ui.last;

    ASSERT_TRUE(ui.send("mousemove " + centre + " key shift+a"));
    ASSERT_TRUE(ui.choose("Cube")) << "the Add pop-up: " << ui.last;
    ASSERT_TRUE(ui.says("Added: Cube")) << ui.last;
    const Counts added = counts();
    EXPECT_NE(added.objects.find("Cube;"), std::string::npos) << added.objects;
    EXPECT_EQ(added.faces, 6);
    // Centred on the cursor, its edges along the work plane's axes (the level plane: X, Y and Z).
    const std::vector<test::ListedSegment> edges =
        test::listedSegments(test::callAssistantTool("zelta_command", R"({"lines":["LIST","ALL",""]})"));
    ASSERT_EQ(edges.size(), 12u);
    double mean[3] = {0, 0, 0};
    for (const test::ListedSegment& e : edges) {
        int along = 0;
        for (int k = 0; k < 3; ++k) {
            mean[k] += (e.a[k] + e.b[k]) / 24.0;
            along += std::fabs(e.b[k] - e.a[k]) > 1e-3;
        }
        EXPECT_EQ(along, 1) << "an edge along one axis";
    }
    for (double m : mean) EXPECT_NEAR(m, 0.0, 1e-3) << "centred on the 3D cursor";

    // Shift+D on the new cube (the selection), then Esc: the drawing as before.
    ASSERT_TRUE(ui.send("mousemove " + centre + " key shift+d"));
    ASSERT_TRUE(ui.says("Duplicate: move it, click / Enter sets, Esc takes it back")) << ui.last;
    ASSERT_TRUE(ui.send("mousemove_relative 30 20") && ui.send("key Escape"));
    ASSERT_TRUE(ui.says("Extrude: taken back")) << ui.last;
    const Counts after = counts();
    EXPECT_EQ(after.entities, added.entities);
    EXPECT_EQ(after.faces, added.faces);
    EXPECT_EQ(after.undo, added.undo) << "no undo step";
    // The copies were the selection: the cube is selected again from its row in the Outliner.
    ASSERT_TRUE(ui.showFromMenu("View", "Outliner", "##olfilter")) << ui.last;
    ASSERT_TRUE(ui.choose("Cube")) << ui.last;

    // The Modifiers section: Subdivision in one undo step; the pump hides the cube and shows its result.
    ASSERT_TRUE(ui.clickInProperties("##p_Add modifier")) << ui.last;
    ASSERT_TRUE(ui.choose("Subdivision")) << ui.last;
    Counts seen;
    ASSERT_TRUE(facesBecome(ui, 6 + 24, seen)) << "the result's 24 quads beside the hidden cube: " << seen.faces;
    EXPECT_EQ(seen.undo, added.undo + 1) << "one undo step";
    EXPECT_NE(seen.objects.find("Cube 2;"), std::string::npos) << seen.objects;
    ASSERT_TRUE(ui.showFromMenu("View", "Outliner", "##olfilter")) << ui.last;
    EXPECT_TRUE(ui.waitFor("Cube 2  [modifiers]")) << "the result is listed, the source is not: " << ui.last;
    EXPECT_EQ(test::screenshot("modifiers_outliner.png"), 0);
    // Layers lists both: the source's eye shut while its result stands in for it, the result's open.
    ASSERT_TRUE(ui.panelFromViewMenu("Layers", "   Cube##oname")) << ui.last;
    EXPECT_TRUE(ui.eyeReads("Cube", false)) << "the source is hidden: " << ui.last;
    EXPECT_TRUE(ui.eyeReads("Cube 2", true)) << "the result is drawn: " << ui.last;
    ASSERT_TRUE(ui.panelFromViewMenu("Properties", "##objshown")) << ui.last;

    // An Array whose Count is typed as 5000 keeps 1000 copies.
    ASSERT_TRUE(ui.clickInProperties("##p_Add modifier")) << ui.last;
    ASSERT_TRUE(ui.choose("Array")) << ui.last;
    Rect relative, count;
    ASSERT_TRUE(ui.properties("Relative offset (x its size)##arel", relative)) << "the array's rows: " << ui.last;
    // The array's Count is the "##n" field nearest above its Relative offset box (the Levels row has one too).
    count.w = 0;
    for (int nth = 0; nth < 4; ++nth) {
        Rect field;
        if (ui.find("##n", field, nth) && field.y < relative.y && (count.w == 0 || field.y > count.y)) count = field;
    }
    ASSERT_GT(count.w, 0) << "the array's Count: " << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + count.centre() + " keydown ctrl click 1 keyup ctrl"));
    test::settleFrames(ui.pipe, 3);
    ASSERT_TRUE(ui.send("key ctrl+a type '5000'") && ui.send("key Return"));
    ASSERT_TRUE(facesBecome(ui, 6 + 24 * 1000, seen)) << "1000 copies of the 24 quads: " << seen.faces;
    EXPECT_EQ(test::screenshot("modifiers_stack.png"), 0);

    // Apply all bakes the stack into the cube; one Ctrl+Z takes it back.
    const double before = seen.undo;
    ASSERT_TRUE(ui.clickInProperties("Apply all##modapplyall")) << ui.last;
    ASSERT_TRUE(ui.says("Modifiers applied: the object is that geometry now")) << ui.last;
    ASSERT_TRUE(facesBecome(ui, 24 * 1000, seen)) << "the result went, the cube is the geometry: " << seen.faces;
    EXPECT_EQ(seen.undo, before + 1);
    ASSERT_TRUE(ui.send("mousemove " + drawing.centre() + " click 1 key ctrl+z"));
    ASSERT_TRUE(facesBecome(ui, 6 + 24 * 1000, seen)) << "the stack, the result and the cube back: " << seen.faces;
    EXPECT_EQ(seen.undo, before);

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

double length3(const test::ListedSegment& e)
{
    return std::sqrt(std::pow(e.b[0] - e.a[0], 2) + std::pow(e.b[1] - e.a[1], 2) + std::pow(e.b[2] - e.a[2], 2));
}

TEST(ModifiersGui, ApplyPopUpBakesTheStackAndALinkedCopyTakesTheOriginalsEdit)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ModifiersUi ui;
    Rect drawing;
    ASSERT_NO_FATAL_FAILURE(test::startOnCube(dir, 20000, app, ui, drawing, test::assistantLinkEnv("zeltaapply")));
    const std::string centre = drawing.centre();
    ASSERT_TRUE(ui.send("mousemove " + centre + " key shift+a"));
    ASSERT_TRUE(ui.choose("Plane")) << "the Add pop-up: " << ui.last;
    ASSERT_TRUE(ui.says("Added: Plane")) << ui.last;
    const Counts added = counts();

    // A Subdivision stack (the square becomes four), its result picked in the Outliner.
    ASSERT_TRUE(ui.clickInProperties("##p_Add modifier")) << ui.last;
    ASSERT_TRUE(ui.choose("Subdivision")) << ui.last;
    Counts seen;
    ASSERT_TRUE(facesBecome(ui, 1 + 4, seen)) << seen.faces;
    ASSERT_TRUE(ui.showFromMenu("View", "Outliner", "##olfilter")) << ui.last;
    ASSERT_TRUE(ui.choose("Plane 2  [modifiers]")) << ui.last;

    // Ctrl+A over the view: the Apply pop-up's last item bakes the stack into the plane, one undo step.
    const double before = seen.undo;
    ASSERT_TRUE(ui.send("mousemove " + centre + " key ctrl+a"));
    Rect item;
    ASSERT_TRUE(ui.waitFor("Visual geometry: apply the modifiers", &item)) << "the Apply pop-up: " << ui.last;
    EXPECT_EQ(item.reply.find("\"disabled\":true"), std::string::npos) << "the result stands for a stack";
    ASSERT_TRUE(ui.waitFor("Origin to geometry")) << "the pop-up's other items: " << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + item.centre() + " click 1"));
    ASSERT_TRUE(ui.says("Modifiers applied: the object is that geometry now")) << ui.last;
    ASSERT_TRUE(facesBecome(ui, 4, seen)) << "the result went, the plane is its four quads: " << seen.faces;
    EXPECT_EQ(seen.undo, before + 1);
    EXPECT_EQ(seen.objects, "Plane;") << "the result object is gone";
    const Counts baked = seen;
    EXPECT_GT(baked.entities, added.entities);

    // Alt+D on the plane (selected by the apply): the copy follows the mouse and Enter sets it.
    ASSERT_TRUE(ui.send("mousemove " + centre + " key alt+d"));
    ASSERT_TRUE(ui.says("Duplicate linked: move it, click / Enter sets, Esc takes it back")) << ui.last;
    ASSERT_TRUE(ui.send("mousemove_relative 60 0") && ui.send("key Return"));
    ASSERT_TRUE(facesBecome(ui, 8, seen)) << "the copy's faces came along: " << seen.faces;
    while (seen.undo != before + 2 && !test::pastTestDeadline()) {
        test::settleFrames(ui.pipe, 2);
        seen = counts();
    }
    EXPECT_EQ(seen.undo, before + 2) << "the copy and its move, one step";
    EXPECT_EQ(seen.entities, 2 * baked.entities);
    ASSERT_TRUE(ui.showFromMenu("View", "Outliner", "##olfilter")) << ui.last;
    ASSERT_TRUE(ui.waitFor("  x2", nullptr, 0, true)) << "the rows are marked as linked copies: " << ui.last;

    // A line drawn into the plane while it is edited (from its row menu) is in its linked copy too.
    ASSERT_TRUE(ui.click("Plane  x2", 0, "click 3")) << "the row of the plane: " << ui.last;
    ASSERT_TRUE(ui.choose("Edit (Tab)")) << "its row menu: " << ui.last;
    ASSERT_TRUE(ui.says("Editing object 'Plane'")) << ui.last;
    test::ItemRect field;
    ASSERT_TRUE(test::findItem(ui.pipe, "##cadin", field)) << "the command line";
    ASSERT_TRUE(test::clickIntoCommandLine(ui.pipe));
    for (const char* text : {"LINE", "#0,0,7", "#3.25,0,7", ""}) ASSERT_TRUE(test::typeLine(ui.pipe, text)) << text;
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "Done##propobjdone")) << ui.last;
    ASSERT_TRUE(ui.click("Done##propobjdone")) << ui.last;
    ASSERT_TRUE(ui.gone("Done##propobjdone")) << "the object edit ended: " << ui.last;
    while (counts().entities != seen.entities + 2 && !test::pastTestDeadline()) test::settleFrames(ui.pipe, 2);
    EXPECT_EQ(counts().entities, seen.entities + 2) << "the line, and its copy in the linked object";
    // Each copy picked in the Outliner: LIST of the selection (four decimals) shows the line in both.
    ASSERT_TRUE(ui.showFromMenu("View", "Outliner", "##olfilter")) << ui.last;
    std::vector<test::ListedSegment> drawn;
    for (const char* name : {"Plane", "Plane 2"}) {
        ASSERT_TRUE(ui.choose(std::string(name) + "  x2")) << ui.last;
        ASSERT_TRUE(ui.says("Object '" + std::string(name) + "' selected")) << ui.last;
        const std::vector<test::ListedSegment> listed =
            test::listedSegments(test::callAssistantTool("zelta_command", R"({"lines":["LIST"]})"));
        std::size_t found = 0;
        for (const test::ListedSegment& e : listed)
            if (std::fabs(length3(e) - 3.25) < 1e-3) drawn.push_back(e), ++found;
        EXPECT_EQ(found, 1u) << name << ": " << listed.size() << " lines";
        EXPECT_EQ(double(listed.size()), baked.entities + 1) << name << ": its own lines and the new one";
    }
    ASSERT_EQ(drawn.size(), 2u);
    double apart = 0;
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(drawn[0].b[k] - drawn[0].a[k], drawn[1].b[k] - drawn[1].a[k], 1e-3) << "parallel, one way";
        apart += std::fabs(drawn[0].a[k] - drawn[1].a[k]);
    }
    EXPECT_GT(apart, 1e-3) << "the copy's line sits where the copy was moved to";
    EXPECT_EQ(test::screenshot("modifiers_linked_copy.png"), 0);

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// The status line's text as the assistant link reads it.
std::string statusLine() { return test::callAssistantTool("zelta_state", "{}").get("status").asString(); }

bool statusSays(test::Ui& ui, const std::string& part)
{
    while (!test::pastTestDeadline()) {
        if (statusLine().find(part) != std::string::npos) return true;
        test::settleFrames(ui.pipe, 2);
    }
    return false;
}

bool statusBegins(test::Ui& ui, const std::string& start)
{
    while (!test::pastTestDeadline()) {
        if (statusLine().rfind(start, 0) == 0) return true;
        test::settleFrames(ui.pipe, 2);
    }
    return false;
}

TEST(ModifiersGui, CtrlZAndCtrlYOfAModifierSayWhichStepWentAndCameBack)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    ModifiersUi ui;
    Rect drawing;
    ASSERT_NO_FATAL_FAILURE(test::startOnCube(dir, 20000, app, ui, drawing, test::assistantLinkEnv("zeltamodundo")));
    const std::string centre = drawing.centre();
    ASSERT_TRUE(ui.send("mousemove " + centre + " key shift+a"));
    ASSERT_TRUE(ui.choose("Cube")) << "the Add pop-up: " << ui.last;
    ASSERT_TRUE(ui.says("Added: Cube")) << ui.last;
    ASSERT_TRUE(ui.clickInProperties("##p_Add modifier")) << ui.last;
    ASSERT_TRUE(ui.choose("Subdivision")) << ui.last;
    Counts seen;
    ASSERT_TRUE(facesBecome(ui, 6 + 24, seen)) << seen.faces;

    ASSERT_TRUE(ui.send("mousemove " + centre + " key ctrl+z"));
    EXPECT_TRUE(statusBegins(ui, "Undo: Add modifier Subdivision")) << statusLine();
    ASSERT_TRUE(ui.send("mousemove " + centre + " key ctrl+y"));
    EXPECT_TRUE(statusBegins(ui, "Redo: Add modifier Subdivision")) << statusLine();

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// A project of one 1 m cube at the world origin carrying the stack as a file holds it.
void writeCubeProject(const std::filesystem::path& pack, const std::string& stack)
{
    VrShared scene;
    scene.editDrawing([&](draw::Drawing& d) {
        MeshGeom cube;
        for (int i = 0; i < 8; ++i) cube.verts.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
        cube.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        std::lock_guard faces(scene.facesMutex);
        std::vector<std::uint32_t> lines;
        meshToDrawing(d, scene.faces, cube, "0", kMeshLineRgba, kMeshFaceColour, &lines);
        draw::Object* o = d.findObject(d.createObject(lines, {}, "Cube", {0, 0, 0}));
        if (o) o->setAttr("_mods", stack);
        return o != nullptr;
    });
    ASSERT_EQ(test::writeProjectPack(pack, scene), "");
}

// The cube under the 33-byte stack of a reach of 1000 km along the normals.
void writeWrapProject(const std::filesystem::path& pack)
{
    writeCubeProject(pack, "shrinkwrap on=1 d=1000000 mode=1");
}

// The wrap project opened through the assistant link beside the 100 m cloud 2 km off: the reach would look at the
// cloud's 8 million cells from every vertex. The step is refused before the program copies a cloud point, the
// Modifiers section and the status line say so, the result is the cube as it was, and the window goes on drawing.
TEST(ModifiersGui, AProjectWhoseShrinkwrapWouldSearchPastItsBudgetOpensAndTheWindowGoesOn)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "wrap.zelta";
    ASSERT_NO_FATAL_FAILURE(writeWrapProject(pack));
    test::AppProcess app;
    ModifiersUi ui;
    Rect drawing;
    ASSERT_NO_FATAL_FAILURE(test::startOnCube(dir, 20000, app, ui, drawing, test::assistantLinkEnv("zeltawrap")));

    JsonValue answer;
    while (answer.get("result").asString().empty() && !test::pastTestDeadline())
        answer = test::callAssistantTool("zelta_open", R"({"path":")" + pack.string() + R"("})");
    ASSERT_NE(answer.get("result").asString().find("wrap.zelta"), std::string::npos) << answer.get("result").asString();
    const std::string sentence = "Shrinkwrap to the cloud: the reach of 1000000 m would search more than 100,080,000 "
                                 "cells of the cloud; the mesh was kept as it was before this step.";
    // Said on the status line, after the report of the open when that came last.
    EXPECT_TRUE(statusSays(ui, sentence)) << statusLine();
    Counts seen;
    EXPECT_TRUE(facesBecome(ui, 6 + 6, seen)) << "the cube hidden, its result the cube as it was: " << seen.faces;
    EXPECT_NE(seen.objects.find("Cube"), std::string::npos) << seen.objects;

    ASSERT_TRUE(ui.showFromMenu("View", "Outliner", "##olfilter")) << ui.last;
    ASSERT_TRUE(ui.choose("[modifiers]", true)) << "the result's row: " << ui.last;
    Rect said;
    EXPECT_TRUE(ui.properties(sentence, said)) << "the Modifiers section: " << ui.last;

    // Alive and drawing: the frame counter keeps rising.
    const int frame = test::frameNumber(ui.pipe);
    ASSERT_GE(frame, 0) << "the program answers";
    int now = frame;
    while (now >= 0 && now < frame + 20 && !test::pastTestDeadline()) {
        test::settleFrames(ui.pipe, 2);
        now = test::frameNumber(ui.pipe);
    }
    EXPECT_GE(now, frame + 20);

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

// `points` points spread evenly through a cube of `side` metres whose low corner is at `low`, as a LAS file.
void writeCloudCube(const std::filesystem::path& las, const glm::dvec3& low, double side, int points)
{
    LasFileSink sink("wrap test");
    std::string error;
    ASSERT_TRUE(sink.open(las, false, &error)) << error;
    sink.setOffset(low.x, low.y, low.z);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(0.0, side);
    for (int i = 0; i < points; ++i) {
        LasPointIn p;
        p.x = low.x + u(rng);
        p.y = low.y + u(rng);
        p.z = low.z + u(rng);
        sink.add(p);
    }
    ASSERT_EQ(sink.commit(), LasFileSink::Commit::ok);
}

// The longest gap between two frames of the idle window over `frames` frames, read through its own probe: on a
// machine busy with other work the window misses frames by itself, and a frame a job holds shows well past that.
double idleLongestGapMs(platform::PipeConnection& pipe, int frames)
{
    test::askAutomation(pipe, R"({"cmd":"frame_gaps","mark":true})");
    test::settleFrames(pipe, frames);
    const std::string reply = test::askAutomation(pipe, R"({"cmd":"frame_gaps"})");
    std::smatch m;
    return std::regex_search(reply, m, std::regex(R"("longest_ms":([0-9.]+))")) ? std::stod(m.str(1)) : 0.0;
}

// A cube project opened through File > Open beside a 40 m cloud 2 km off, its result long to make or to write: the
// wrap, the cloud small enough that its outline lets the search start, so the rays march through the sample's
// cells until the whole budget is spent, a second and more of work; a Subdivision and an Array whose 199,680 faces
// the pump puts into the drawing. Read from the program's own line: no frame from the start of the wrap's rebuild
// to its landing takes over 250 ms, and the put-in of the large result, written into a copy of the drawing on the
// worker, takes less than that (its frame also holds the view taking in the faces, which the line gives apart).
// On a loaded machine the line is twice the idle window's own longest gap over as many frames, read just before.
// The step's sentence and the result are those of the rebuild done in one go.
TEST(ModifiersGui, AResultLongToMakeOrToWriteLandsWithoutALongFrame)
{
    ZELT_REQUIRE_DISPLAY();
    const struct Case {
        const char* stack;
        const char* sentence;  // on the status line; null for none
        double faces;          // the cube's and its result's
        bool wholeFrame;       // the frame gap is checked, else the put-in alone
    } cases[] = {
        {"shrinkwrap on=1 d=1000000 mode=1",
         "Shrinkwrap to the cloud: the reach of 1000000 m would search more than 100,080,000 cells of the cloud; "
         "the mesh was kept as it was before this step.",
         6 + 6, true},
        {"subsurf n=4;array n=130", nullptr, 6 + 6 * 256 * 130, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stack);
        test::TempDir dir;
        const auto pack = dir / "cube.zelta";
        ASSERT_NO_FATAL_FAILURE(writeCubeProject(pack, c.stack));
        const auto las = dir / "far.las";
        ASSERT_NO_FATAL_FAILURE(writeCloudCube(las, {2000, 0, 0}, 40.0, 200000));
        test::AppProcess app;
        ModifiersUi ui;
        Rect drawing;
        ASSERT_NO_FATAL_FAILURE(test::startOnCloud(dir, las, app, ui, &drawing, test::assistantLinkEnv("zeltawrapgap")));

        const double idleMs = idleLongestGapMs(ui.pipe, 150);
        const double limitMs = std::max(250.0, 2.0 * idleMs);
        ASSERT_TRUE(ui.chooseMenu("File", "Open...")) << ui.last;
        ASSERT_TRUE(ui.click("Browse...")) << ui.last;
        ASSERT_TRUE(test::answerFileDialog(ui.pipe, pack.string(), "Open##fd_ok"));
        ASSERT_TRUE(ui.click("Load")) << ui.last;
        ASSERT_TRUE(app.waitForText("[modifiers] results rebuilt over ")) << app.stderrText();
        const std::string text = app.stderrText();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(\[modifiers\] results rebuilt over (\d+) frames \(([0-9.]+) s\), longest frame gap (\d+) ms; the longest writing took (\d+) ms, its publication (\d+) ms)")))
            << text;
        std::fprintf(stderr, "[test] %s: %s\n", c.stack, m.str(0).c_str());
        EXPECT_LT(std::stoi(m.str(c.wholeFrame ? 3 : 5)), limitMs) << m.str(0) << "; the idle window's longest gap " << idleMs << " ms";
        EXPECT_GT(std::stoi(m.str(1)), 2) << "the rebuild spread over frames: " << m.str(0);

        if (c.sentence) {
            EXPECT_TRUE(statusSays(ui, c.sentence)) << statusLine();
        }
        Counts seen;
        EXPECT_TRUE(facesBecome(ui, c.faces, seen)) << "the cube hidden beside its result: " << seen.faces;

        ui.pipe.close();
        EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
    }
}

// A project saved before its result was made: a cube under 16 mirrors, whose 393,216-face result the pump makes
// for some seconds once the project has landed. A termination signal then (a logout, "kill") finds nothing the
// user made unsaved: the making gives way and the program ends without asking, rather than finishing the result
// first and then asking about it.
TEST(ModifiersGui, ACloseWhileABigResultIsMadeEndsTheProgramWithoutWaitingForIt)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "mirrors.zelta";
    {
        VrShared scene;
        scene.editDrawing([&](draw::Drawing& d) {
            MeshGeom cube;
            for (int i = 0; i < 8; ++i)
                cube.verts.push_back({i & 1 ? 3.0 : 1.0, i & 2 ? 1.5 : -0.5, i & 4 ? 1.25 : -0.75});
            cube.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
            std::lock_guard faces(scene.facesMutex);
            std::vector<std::uint32_t> lines;
            meshToDrawing(d, scene.faces, cube, "0", kMeshLineRgba, kMeshFaceColour, &lines);
            draw::Object* o = d.findObject(d.createObject(lines, {}, "Cube", {0, 0, 0}));
            if (!o) return false;
            for (Face& f : scene.faces) f.objectId = o->id;
            // The axes in turn: the copies spread to the eight octants, then double in place.
            std::string stack;
            for (int k = 0; k < 16; ++k)
                stack += std::string(k ? ";" : "") + "mirror on=1 x=" + (k % 3 == 0 ? "1" : "0") +
                         " y=" + (k % 3 == 1 ? "1" : "0") + " z=" + (k % 3 == 2 ? "1" : "0");
            o->setAttr("_mods", stack);
            return true;
        });
        ASSERT_EQ(test::writeProjectPack(pack, scene), "");
    }
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {pack.string()}));
    ASSERT_TRUE(app.waitForText("[project] " + pack.string() + ": landed")) << app.stderrText();
    ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
    EXPECT_EQ(app.waitForExit(), 0) << "the quit question came up, or the program did not end: " << app.stderrText();
}

}  // namespace
}  // namespace zelt
