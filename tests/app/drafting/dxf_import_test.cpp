// A DXF written by ezdxf (R12, R2000, R2018) imported as the Import DXF window does it: what the message counts,
// which ends share a point, blocks as objects with one definition, and a long layer name as one layer.
#include "app/app.h"
#include "app/document/document.h"
#include "app/panels/docked/drawing_panels.h"
#include "app/project/flow.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "cad/dxf_reader.h"
#include "platform/child_process.h"
#include "platform/paths.h"
#include "project/dxf_import_apply.h"
#include "support/dxf_import_landing.h"
#include "support/headless_imgui.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace zelt {
namespace {

// The name is 40 characters long, so the cut to 31 in the spline and layer test leaves
// "SURVEY_CONTROL_AND_BENCHMARKS_N".
constexpr const char* kLongLayer = "SURVEY_CONTROL_AND_BENCHMARKS_NORTH_SITE";

// Each test runs once per DXF version, with the version's name as its parameter. The sample
// drawings are shared by the whole suite, while the App and its ImGui context are built anew for
// each test, so no test sees another's drawing.
class DxfImportApply : public ::testing::TestWithParam<const char*> {
public:
    // Runs the sample script once, with the temporary folder as its only argument. A failure is
    // kept in made_ and why_ instead of being asserted, so that SetUp can skip each test with the
    // reason.
    static void SetUpTestSuite()
    {
        dir_ = new test::TempDir;
        platform::ChildRun run;
        run.argv = {"/usr/bin/python3", (test::sourceDir() / "tests/app/data/dxf_import_samples.py").string(),
                    dir_->path().string()};
        run.timeoutMs = 120000;
        platform::ChildResult result;
        std::string error;
        // The result is asked for success only if the process could be run at all. On failure why_
        // joins the runner's error with both output streams, since either may hold the cause.
        made_ = platform::runProcess(run, result, error) && result.succeeded();
        if (!made_) why_ = error + result.output + result.errors;
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }

protected:
    void SetUp() override
    {
        // The skip leaves SetUp at once, so ctx_ and app_ stay null. GoogleTest still calls
        // TearDown afterwards, which is why that checks ctx_ before destroying it.
        if (!made_) GTEST_SKIP() << "the sample drawings could not be written with ezdxf (python3-ezdxf): " << why_;
        ctx_ = test::createHeadlessImGui();
        // The settings folder is redirected before the App is constructed, so that the App does
        // not start from the user's own settings.
        platform::overrideSettingsDir(dir_->path() / "settings");
        app_ = std::make_unique<App>();
    }
    void TearDown() override
    {
        // The App goes first, while the ImGui context it was created under still exists.
        app_.reset();
        platform::overrideSettingsDir({});
        if (ctx_) ImGui::DestroyContext(ctx_);
    }
    // Reads the sample into the window's import and carries out the choice.
    void import(bool append)
    {
        // A failed ASSERT in this helper returns from the helper only, and the calling test goes
        // on to its own checks. The file name is built from the parameter, for example
        // import_R12.dxf.
        const std::string path = (dir_->path() / (std::string("import_") + GetParam() + ".dxf")).string();
        // Draw / Edit's Import DXF with the file its dialog picked: the project's import window takes it.
        app_->drawingPanels.importDxf(path);
        test::landDxfRead(*app_);
        ASSERT_EQ(app_->project.dxfImportPath, path) << app_->drawingPanels.fileMessage;
        ASSERT_GT(dxfObjectCount(app_->project.dxfImport), 0u) << "the import waits for the window's choice";
        // Nothing enters the drawing until this call: the read only fills dxfImport, and the
        // choice is applied and landed as a separate step.
        app_->project.applyDxfImport(append);
        test::landDxfImport(*app_);
    }
    const draw::Drawing& drawing() { return app_->shared.drawing; }
    // The points at a position (within 1e-9).
    std::vector<std::uint32_t> pointsAt(const glm::dvec3& p)
    {
        // Ids are returned in the drawing's order, and several mean that points lie on one another
        // unshared. The tolerance is far below the 0.4 mm gap in the samples, so a point at
        // 10.0004 is not taken for one at 10.
        std::vector<std::uint32_t> out;
        for (const draw::DrawPoint& q : drawing().points)
            if (glm::length(q.p - p) < 1e-9) out.push_back(q.id);
        return out;
    }
    // The parameter is a C string, so its text has to be compared; == would compare addresses.
    bool modern() const { return std::strcmp(GetParam(), "R12") != 0; }

    static test::TempDir* dir_;
    static bool made_;
    static std::string why_;
    ImGuiContext* ctx_ = nullptr;
    std::unique_ptr<App> app_;
};
test::TempDir* DxfImportApply::dir_ = nullptr;
bool DxfImportApply::made_ = false;
std::string DxfImportApply::why_;

TEST_P(DxfImportApply, EndsWithinHalfAMillimetreShareAPointAndTwoMillimetresApartDoNot)
{
    import(false);
    // The first line's end at x = 10 is the second line's start (0.4 mm away): one point for both.
    const auto near = pointsAt({10, 0, 0});
    ASSERT_EQ(near.size(), 1u);
    // Counts how often the point's id occurs in the entities' point lists. Two means that one line
    // ends on it and another starts on it, which the position alone would not show.
    int using_ = 0;
    for (const draw::Entity& e : drawing().entities)
        for (std::uint32_t id : e.pts) using_ += id == near[0] ? 1 : 0;
    EXPECT_EQ(using_, 2);
    // The second line's own start must be gone, not left behind as a loose point 0.4 mm away.
    EXPECT_TRUE(pointsAt({10.0004, 0, 0}).empty());
    // 2 mm apart: both ends stay.
    EXPECT_EQ(pointsAt({30, 0, 0}).size(), 1u);
    EXPECT_EQ(pointsAt({30.002, 0, 0}).size(), 1u);
}

TEST_P(DxfImportApply, TheMessageCountsTheRecordsAndTheLayersAdded)
{
    // This refers to the project's own import, which the read fills and the apply empties. The
    // object count therefore has to be taken between the two.
    const DxfImport& in = app_->project.dxfImport;
    const std::string path = (dir_->path() / (std::string("import_") + GetParam() + ".dxf")).string();
    std::string error;
    ASSERT_TRUE(readDxf(path, app_->project.dxfImport, &error, false)) << error;
    const std::size_t objects = dxfObjectCount(in);
    // Four lines, the block's two lines for each of its two inserts, a circle and an arc; from R2000 on one more
    // line, the spline and the three records on the long layer (inserts are not counted).
    EXPECT_EQ(objects, modern() ? 10u + 5u : 10u);
    std::size_t layersBefore = 0;
    {
        // The lock is held for this reading only and is released before the import, which adds
        // layers, is applied.
        std::lock_guard lock(app_->shared.layersMutex);
        layersBefore = app_->shared.layers.size();
    }
    app_->project.applyDxfImport(false);
    test::landDxfImport(*app_);
    std::set<std::string> names;
    {
        std::lock_guard lock(app_->shared.layersMutex);
        for (const Layer& l : app_->shared.layers) names.insert(l.name);
        // The number of layers is taken from the growth of the list, not from the import. The text
        // expected below holds only if at least one was added, because the message leaves the
        // layer part out at zero.
        const std::size_t added = app_->shared.layers.size() - layersBefore;
        EXPECT_EQ(app_->project.projectMessage,
                  "Imported " + std::to_string(objects) + " object(s) (+" + std::to_string(added) + " layer(s))");
    }
    for (const char* layer : {"NEAR", "APART", "TREES"}) EXPECT_TRUE(names.count(layer)) << layer;
    EXPECT_TRUE(app_->project.dxfImport.lines.empty() && app_->project.dxfImportPath.empty()) << "the import is freed";
    EXPECT_EQ(app_->document.history.undoStack.size(), 1u) << "one undo step";
}

TEST_P(DxfImportApply, InsertsOfOneBlockAreObjectsSharingOneDefinition)
{
    import(false);
    // An ASSERT, because the lines below index both objects.
    ASSERT_EQ(drawing().objects.size(), 2u);
    EXPECT_EQ(drawing().defs.size(), 1u);
    EXPECT_EQ(drawing().objects[0].df, drawing().objects[1].df);
    EXPECT_NE(std::string(drawing().objects[0].nm), std::string(drawing().objects[1].nm)) << "names are unique";
    int inside = 0;
    // A non-zero ob marks an entity that belongs to an object. Two inserts of a two-line block
    // give 2 x 2 = 4, so the lines are present per insert although the definition is shared.
    for (const draw::Entity& e : drawing().entities) inside += e.ob != 0 ? 1 : 0;
    EXPECT_EQ(inside, 4) << "each insert holds the block's two lines";
}

TEST_P(DxfImportApply, ASplineSharesOnlyItsEndsAndALongLayerNameIsOneLayer)
{
    if (!modern()) GTEST_SKIP() << "R12 has no splines and no layer names over 31 characters";
    import(false);
    const auto start = pointsAt({70, 0, 0});
    ASSERT_EQ(start.size(), 1u) << "the spline starts on the line's end";
    for (const draw::Entity& e : drawing().entities) {
        if (e.k != draw::KindSpline) continue;
        // Visits the inner points only: with five points these are indices 1, 2 and 3. Writing i +
        // 1 < size instead of i < size - 1 keeps an empty list from wrapping the unsigned size
        // around.
        for (std::size_t i = 1; i + 1 < e.pts.size(); ++i)
            for (const draw::Entity& other : drawing().entities)
                if (other.id != e.id) {
                    for (std::uint32_t id : other.pts) EXPECT_NE(id, e.pts[i]) << "an inner spline point is shared";
                }
    }
    // The LINE keeps the name cut as the layer table does, the circle and the polyline their whole name: all
    // three must land on one layer.
    const std::string cut = std::string(kLongLayer).substr(0, 31);
    int onLayer = 0;
    // An entity carrying the whole 40-character name would not match the cut one, so a count of
    // three shows that the circle and the polyline were brought to the same spelling as the line.
    for (const draw::Entity& e : drawing().entities) onLayer += cut == e.li ? 1 : 0;
    EXPECT_EQ(onLayer, 3);
    std::lock_guard lock(app_->shared.layersMutex);
    int layers = 0;
    // The first 20 characters are the same in the cut and the whole name, so a second layer under
    // either spelling would be counted too.
    for (const Layer& l : app_->shared.layers) layers += std::strncmp(l.name, kLongLayer, 20) == 0 ? 1 : 0;
    EXPECT_EQ(layers, 1);
}

TEST_P(DxfImportApply, AppendKeepsTheDrawingAndNeverSharesItsPoints)
{
    // The drawing gets a line starting at the origin before the import, where the samples have a
    // line start as well. The edit reports a change only if addLine returned a non-zero id.
    app_->shared.editDrawing([](draw::Drawing& d) { return d.addLine(d.createPoint({0, 0, 0}), d.createPoint({0, 9, 0})) != 0; });
    const std::size_t before = drawing().entities.size();
    import(true);
    EXPECT_EQ(app_->project.projectMessage.rfind("Appended ", 0), 0u) << app_->project.projectMessage;
    EXPECT_GT(drawing().entities.size(), before);
    EXPECT_EQ(pointsAt({0, 0, 0}).size(), 2u) << "the imported line's start is not welded to the drawing's point";
}

TEST_P(DxfImportApply, TheWindowCountsWhatWasReadByKindWithWhatWasLeftOut)
{
    // Reads into a local import and applies nothing, since the summary is made from the records
    // alone.
    const std::string path = (dir_->path() / (std::string("import_") + GetParam() + ".dxf")).string();
    std::string error;
    DxfImport in;
    ASSERT_TRUE(readDxf(path, in, &error, false)) << error;
    std::vector<std::string> expected = {
        modern() ? "Read 10 line(s), 1 polyline(s), 1 spline(s), 2 circle(s), 1 arc(s), 0 point(s);"
                 : "Read 8 line(s), 0 polyline(s), 0 spline(s), 1 circle(s), 1 arc(s), 0 point(s);",
        "2 block insert(s) of 1 block(s) come in as objects (an insert of a block a linked copy)."};
    // The line about what was left out comes last and is absent when nothing was, as with the R12
    // sample.
    if (modern()) expected.push_back("Left out: 1 HATCH");
    EXPECT_EQ(dxfImportSummary(in), expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, DxfImportApply, ::testing::Values("R12", "R2000", "R2018"));

TEST(DxfImportMessage, SaysWhatCameInAndHow)
{
    // The layer part appears only for a count above zero, and the placement part only for modes 1
    // and 2; mode 0 adds nothing.
    struct Case {
        bool append;
        std::size_t objects;
        int layers, mode;
        const char* text;
    } cases[] = {
        {false, 10, 0, 0, "Imported 10 object(s)"},
        {true, 3, 2, 1, "Appended 3 object(s) (+2 layer(s)), converted from AutoCAD placement"},
        {false, 1, 1, 2, "Imported 1 object(s) (+1 layer(s)), the global shift added"},
    };
    for (const Case& c : cases) EXPECT_EQ(dxfImportMessage(c.append, c.objects, c.layers, c.mode), c.text);
}

}  // namespace
}  // namespace zelt
