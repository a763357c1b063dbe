// The Import DXF window's Append made on a worker and put in as one edit: the drawing, its line records and its
// undo step are those of the edit made in one go on the live drawing; a cancel, a close of the project or a step
// that fails leaves the drawing as it was and says so; an edit made meanwhile is kept.
#include "app/app.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/project/flow.h"
#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/dxf_export_data.h"
#include "cad/dxf_writer.h"
#include "core/thread_start.h"
#include "platform/paths.h"
#include "project/dxf_import_apply.h"
#include "scene/drawing_delta.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "support/dxf_import_landing.h"
#include "support/headless_imgui.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace zelt {
namespace {

// Every kind of record: plain lines sharing ends, a dashed line, two inserts of one block (the second inside
// the first) with lines in them, a polyline, a spline, a circle and an arc, a point, a text, an ellipse, a ray
// and a leader, on layers the drawing lacks.
DxfImport everyKind()
{
    DxfImport in;
    const auto line = [&](glm::dvec3 a, glm::dvec3 b, const char* layer, std::int32_t insert, std::uint8_t dash) {
        LineRecord l;
        l.a = a;
        l.b = b;
        std::snprintf(l.layer, sizeof l.layer, "%s", layer);
        l.colour = {10, 20, 30, 255};
        l.dashStyle = dash;
        in.lines.push_back(l);
        in.lineInsert.push_back(insert);
    };
    line({0, 0, 0}, {1, 0, 0}, "WALLS", -1, 0);
    line({1, 0.0004, 0}, {1, 1, 0}, "WALLS", -1, 0);
    line({1, 1, 0}, {0, 0, 0}, "KERB", -1, 2);
    DxfImport::Insert outer, inner;
    outer.block = inner.block = "TREE";
    outer.layer = "PLANTS";
    inner.layer = "PLANTS";
    outer.transform.m[3] = 5;
    inner.transform.m[7] = 2;
    inner.parent = 0;
    in.inserts = {outer, inner};
    line({5, 0, 0}, {6, 0, 0}, "PLANTS", 0, 0);
    line({6, 0, 0}, {6, 1, 0}, "PLANTS", 0, 0);
    line({5, 2, 0}, {6, 2, 0}, "PLANTS", 1, 0);
    DxfImport::Polyline pl;
    pl.layer = "KERB";
    pl.points = {{0, 0, 0}, {0, -1, 0}, {1, -1, 0}};
    pl.closed = true;
    in.polylines.push_back(pl);
    DxfImport::Polyline sp;
    sp.layer = "KERB";
    sp.points = {{1, -1, 0}, {2, -1.5, 0}, {3, -1, 0}};
    in.splines.push_back(sp);
    DxfImport::Arc circle, arc;
    circle.layer = arc.layer = "TREES";
    circle.fullCircle = true;
    circle.start = {10, 0, 0}, circle.mid = {11, 1, 0}, circle.end = {12, 0, 0};
    arc.start = {3, -1, 0}, arc.mid = {3.5, -0.5, 0}, arc.end = {4, -1, 0};
    arc.insert = 1;
    in.arcs = {circle, arc};
    DxfImport::Point point;
    point.layer = "LEVELS";
    point.pos = {7, 7, 1.5};
    point.name = "12.40";
    in.points.push_back(point);
    DxfImport::Text text;
    text.layer = "NOTES";
    text.pos = {2, 2, 0};
    text.text = "NORTH GATE";
    text.xAxis = {0, 1, 0};
    in.texts.push_back(text);
    DxfImport::Ellipse ellipse;
    ellipse.layer = "TREES";
    ellipse.center = {20, 0, 0};
    ellipse.majorEnd = {2, 0, 0};
    ellipse.ratio = 0.5;
    ellipse.endParam = 6.283185307179586;
    in.ellipses.push_back(ellipse);
    DxfImport::XLine ray;
    ray.layer = "GRID";
    ray.base = {0, 10, 0};
    ray.through = {1, 10, 0};
    ray.ray = true;
    in.xlines.push_back(ray);
    DxfImport::Leader leader;
    leader.layer = "NOTES";
    leader.vertices = {{2, 2, 0}, {3, 3, 0}};
    in.leaders.push_back(leader);
    return in;
}

// The same without the block inserts and their records: nothing object-related, so the line records made on
// the worker are the ones the landing takes.
DxfImport withoutInserts(DxfImport in)
{
    DxfImport out = in;
    out.inserts.clear();
    out.lines.clear();
    out.lineInsert.clear();
    for (std::size_t i = 0; i < in.lines.size(); ++i)
        if (in.lineInsert[i] < 0) out.lines.push_back(in.lines[i]), out.lineInsert.push_back(-1);
    std::erase_if(out.arcs, [](const DxfImport::Arc& a) { return a.insert >= 0; });
    return out;
}

bool sameLines(const std::vector<LineRecord>& a, const std::vector<LineRecord>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].a != b[i].a || a[i].b != b[i].b || a[i].colour != b[i].colour ||
            std::strcmp(a[i].layer, b[i].layer) != 0 || a[i].ownColour != b[i].ownColour ||
            a[i].dashStyle != b[i].dashStyle || a[i].dashLength != b[i].dashLength ||
            a[i].dashPhase != b[i].dashPhase || a[i].construction != b[i].construction)
            return false;
    return true;
}

class DxfAppendJob : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx_ = test::createHeadlessImGui();
        platform::overrideSettingsDir(dir_.path() / "settings");
    }
    void TearDown() override
    {
        platform::overrideSettingsDir({});
        ImGui::DestroyContext(ctx_);
    }
    // A session whose drawing already holds a typed line (one undo step).
    std::unique_ptr<App> session()
    {
        auto app = std::make_unique<App>();
        typeLine(*app, "0,0", "3,4");
        return app;
    }
    static void typeLine(App& app, const char* from, const char* to)
    {
        CadCtx ctx = app.commands.commandContext();
        for (const char* text : {"LINE", from, to, ""}) {
            app.document.console.line = text;
            app.document.console.submit(ctx);
            app.document.console.update(ctx);
        }
    }
    // The Append in one go, on the live drawing, as one edit with its undo step.
    static void appendInOneGo(App& app, const DxfImport& import)
    {
        const std::shared_ptr<const draw::Drawing> before = drawingOf(app);
        const draw::Drawing plain = dxfPlainLinesDrawing(import);
        app.shared.editDrawing([&](draw::Drawing& d) { return dxfImportEdit(d, import, plain, false); });
        {
            std::lock_guard lock(app.shared.layersMutex);
            addMissingDxfLayers(app.shared.layers, import);
        }
        recordDrawingUndo(app.shared, app.document.history, before);
    }
    static std::shared_ptr<const draw::Drawing> drawingOf(App& app) { return app.shared.snapshotDrawing(); }
    static bool equal(const draw::Drawing& a, const draw::Drawing& b) { return draw::DrawingDelta::between(a, b).empty(); }
    test::TempDir dir_;
    ImGuiContext* ctx_ = nullptr;
};

TEST_F(DxfAppendJob, TheAppendMadeOnTheWorkerIsTheEditMadeInOneGoOnTheLiveDrawing)
{
    struct Case {
        DxfImport import;
        const char* message;
        std::size_t objects;
    };
    const Case cases[] = {{everyKind(), "Appended 15 object(s) (+7 layer(s))", 2},
                          {withoutInserts(everyKind()), "Appended 11 object(s) (+6 layer(s))", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const DxfImport& import = c.import;
        std::unique_ptr<App> oneGo = session();
        const std::shared_ptr<const draw::Drawing> before = drawingOf(*oneGo);
        appendInOneGo(*oneGo, import);

        // The window's Append: made on the worker, put in by the landing.
        std::unique_ptr<App> worker = session();
        worker->project.dxfImport = import;
        worker->project.applyDxfImport(true);
        ASSERT_TRUE(worker->project.dxfImportRunning());
        test::landDxfImport(*worker);
        EXPECT_EQ(worker->project.projectMessage, c.message);

        const auto same = [&](const char* when) {
            const std::shared_ptr<const draw::Drawing> a = drawingOf(*oneGo), b = drawingOf(*worker);
            EXPECT_TRUE(equal(*a, *b)) << when << ": the records, their ids and their order";
            EXPECT_EQ(a->nextId, b->nextId) << when;
            std::lock_guard la(oneGo->shared.stateMutex), lb(worker->shared.stateMutex);
            EXPECT_TRUE(sameLines(oneGo->shared.lines, worker->shared.lines)) << when << ": the line records";
            EXPECT_EQ(oneGo->shared.lineEntityIds, worker->shared.lineEntityIds) << when;
        };
        same("appended");
        ASSERT_EQ(worker->document.history.undoStack.size(), 2u) << "the typed line and the Append: one step";
        EXPECT_EQ(worker->shared.drawing.objects.size(), c.objects);
        // Undo takes the whole Append back; redo puts it in again; both as the one-go edit's step does.
        ASSERT_TRUE(oneGo->commands.undoRedo(true) && worker->commands.undoRedo(true));
        same("undone");
        EXPECT_TRUE(equal(*drawingOf(*worker), *before)) << "the drawing as it was before the Append";
        ASSERT_TRUE(oneGo->commands.undoRedo(false) && worker->commands.undoRedo(false));
        same("redone");
    }
}

// The weld index the job made with the drawing stands in for the drawing's own: a line typed right after the
// Append, starting within the weld tolerance of a point, welds to it, as after the one-go edit.
TEST_F(DxfAppendJob, ALineTypedAfterTheAppendWeldsAsAfterTheEditInOneGo)
{
    const DxfImport import = everyKind();
    std::unique_ptr<App> oneGo = session();
    appendInOneGo(*oneGo, import);
    std::unique_ptr<App> worker = session();
    worker->project.dxfImport = import;
    worker->project.applyDxfImport(true);
    test::landDxfImport(*worker);
    const std::size_t points = drawingOf(*worker)->points.size();
    for (App* app : {oneGo.get(), worker.get()}) typeLine(*app, "3.0002,4", "9,9");
    EXPECT_EQ(drawingOf(*worker)->points.size(), points + 1) << "its first end welded";
    EXPECT_TRUE(equal(*drawingOf(*oneGo), *drawingOf(*worker)));
}

// The worker held at a step while the UI thread cancels it, closes the project, or the step throws.
TEST_F(DxfAppendJob, ACancelACloseOrAFailedStepLeavesTheDrawingAsItWasAndSaysSo)
{
    struct Case {
        const char* step;
        const char* how;  // "cancel", "close" or "throw"
        const char* message;
    };
    const Case cases[] = {
        {kDxfStepArcs, "cancel", "DXF append cancelled: the drawing is as it was."},
        {DxfImportJob::kLinesStep, "cancel", "DXF append cancelled: the drawing is as it was."},
        {kDxfStepLines, "close", "DXF append cancelled (the project closes): the drawing is as it was."},
        {kDxfStepPolylines, "throw",
         "The DXF import stopped while adding the polylines: no room; the drawing is as it was."},
        {DxfImportJob::kWeldStep, "throw",
         "The DXF import stopped while welding the plain lines: no room; the drawing is as it was."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " at " + c.step);
        std::unique_ptr<App> app = session();
        const std::shared_ptr<const draw::Drawing> before = drawingOf(*app);
        std::vector<LineRecord> linesBefore;
        {
            std::lock_guard lock(app->shared.stateMutex);
            linesBefore = app->shared.lines;
        }
        std::atomic<bool> reached{false}, released{false};
        const std::string held = c.step;
        const bool throws = std::strcmp(c.how, "throw") == 0;
        app->project.dxfJobBeforeStep = [&](const char* step) {
            if (held != step) return;
            if (throws) throw std::runtime_error("no room");
            reached.store(true);
            while (!released.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        app->project.dxfImport = everyKind();
        app->project.dxfImportPath = "site.dxf";
        app->project.applyDxfImport(true);
        if (throws) {
            test::landDxfImport(*app);
        } else {
            while (!reached.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            app->project.dxfJob->cancel();  // asked before the step goes on, so that the worker stops right there
            released.store(true);
            if (std::strcmp(c.how, "close") == 0) {
                app->project.pendingOpenPath = "other.zelta";
                app->project.landDxfImport();
            } else {
                app->project.cancelDxfImport("");  // the window's Cancel
            }
        }
        EXPECT_FALSE(app->project.dxfImportRunning());
        EXPECT_EQ(app->project.projectMessage, c.message);
        EXPECT_EQ(app->shared.statusText(), c.message);
        EXPECT_TRUE(app->project.dxfImportPath.empty()) << "the import is let go";
        EXPECT_TRUE(equal(*drawingOf(*app), *before)) << "the drawing as it was";
        EXPECT_EQ(app->document.history.undoStack.size(), 1u) << "no undo step";
        std::lock_guard lock(app->shared.stateMutex);
        EXPECT_TRUE(sameLines(app->shared.lines, linesBefore)) << "the line records as they were";
    }
}

// The quit question up while the worker makes the Append: a user who stays keeps the Append; "Save and quit"
// settles the close, and the job ends with nothing put in.
TEST_F(DxfAppendJob, OnlyAQuitTheUserSettlesOnCancelsTheAppend)
{
    struct Case {
        bool stays;
        const char* message;
    };
    const Case cases[] = {{true, "Appended 15 object(s) (+7 layer(s))"},
                          {false, "DXF append cancelled (the project closes): the drawing is as it was."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::unique_ptr<App> app = session();
        app->project.dxfImport = everyKind();
        app->project.applyDxfImport(true);
        app->project.quitQuestionOpen = true;
        app->project.quitAfterSave = !c.stays;
        test::landDxfImport(*app);
        EXPECT_EQ(app->project.projectMessage, c.message);
        EXPECT_EQ(app->document.history.undoStack.size(), c.stays ? 2u : 1u);
    }
}

// The landing hands the drawing as it was and the read import to a thread of their own to be let go; with no
// thread to be had it lets them go itself. Either way the Append is in, as made.
TEST_F(DxfAppendJob, TheLandingLetsTheDrawingAsItWasGoOnAThreadOfItsOwn)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "no thread" : "a thread");
        std::unique_ptr<App> app = session();
        app->project.dxfImport = everyKind();
        app->project.applyDxfImport(true);
        while (!app->project.dxfJob->finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const ThreadStartFailureScope starts(refused ? 1 : 1000);
        app->project.landDxfImport();
        EXPECT_EQ(threadStartCalls(), 1u) << "one thread asked for, by the landing";
        EXPECT_EQ(app->project.projectMessage, "Appended 15 object(s) (+7 layer(s))");
        EXPECT_FALSE(app->project.dxfJobImport) << "the import is let go";
        EXPECT_EQ(app->document.history.undoStack.size(), 2u);
    }
}

// Draw / Edit's Import DXF reads the picked file on a worker: the window shows the read under way and the card
// its sentence once the read has landed, the counts of a drawing read or the reader's refusal.
TEST_F(DxfAppendJob, ThePickedFileIsReadOnAWorkerAndLandsWithItsSentence)
{
    const std::filesystem::path good = dir_.path() / "two lines.dxf", missing = dir_.path() / "missing.dxf";
    DxfExportData data;
    for (int i = 0; i < 2; ++i) {
        LineRecord l;
        l.b = {1.0, double(i), 0.0};
        std::snprintf(l.layer, sizeof l.layer, "WALLS");
        data.lines.push_back(l);
    }
    ASSERT_TRUE(writeDxf(good.string(), data));
    DxfImport refused;
    std::string why;
    ASSERT_FALSE(readDxf(missing.string(), refused, &why, false));
    struct Case {
        std::filesystem::path file;
        std::string message;
        std::size_t objects;
    };
    const Case cases[] = {{good, "Read two lines.dxf: 2 lines, 0 polylines, 0 texts", 2},
                          {missing, "Import failed: " + why, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::unique_ptr<App> app = session();
        app->drawingPanels.fileMessage.clear();
        app->drawingPanels.importDxf(c.file.string());
        ASSERT_TRUE(app->project.dxfReadRunning()) << app->drawingPanels.fileMessage;
        EXPECT_TRUE(app->drawingPanels.fileMessage.empty()) << "nothing said before the read lands";
        EXPECT_EQ(dxfObjectCount(app->project.dxfImport), 0u);
        test::landDxfRead(*app);
        EXPECT_EQ(app->drawingPanels.fileMessage, c.message);
        EXPECT_EQ(dxfObjectCount(app->project.dxfImport), c.objects);
        EXPECT_EQ(app->project.dxfImportPath, c.objects ? c.file.string() : std::string());
    }
}

// A line typed while the worker makes the Append: the landing finds the drawing changed and the job is made
// again from the drawing with the line, so both come in, as when the line was typed before the Append.
TEST_F(DxfAppendJob, ALineTypedWhileTheJobRunsIsKeptAndTheAppendMadeAgainOverIt)
{
    const DxfImport import = everyKind();
    std::unique_ptr<App> oneGo = session();
    typeLine(*oneGo, "5,5", "6,7");
    appendInOneGo(*oneGo, import);

    std::unique_ptr<App> app = session();
    std::atomic<bool> reached{false}, released{false};
    app->project.dxfJobBeforeStep = [&](const char* step) {
        if (std::strcmp(step, kDxfStepLines) != 0 || released.load()) return;
        reached.store(true);
        while (!released.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    app->project.dxfImport = import;
    app->project.applyDxfImport(true);
    while (!reached.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    typeLine(*app, "5,5", "6,7");
    released.store(true);
    test::landDxfImport(*app);
    EXPECT_EQ(app->project.projectMessage, "Appended 15 object(s) (+7 layer(s))");
    EXPECT_TRUE(equal(*drawingOf(*app), *drawingOf(*oneGo))) << "both lines and the Append, as typed first";
    EXPECT_EQ(app->document.history.undoStack.size(), 3u);
    std::lock_guard la(app->shared.stateMutex), lb(oneGo->shared.stateMutex);
    EXPECT_TRUE(sameLines(app->shared.lines, oneGo->shared.lines));
}

}  // namespace
}  // namespace zelt
