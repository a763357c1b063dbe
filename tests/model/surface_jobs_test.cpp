/*
 * Tests the path from resampled points to a surface in the scene. buildSurface makes the mesh;
 * runMeshOnlyJob and runSurfaceJob work through a SurfaceJob, leaving the result in pending and
 * the outcome in done and ok. finishSurfaceJob then lands it in VrShared, with an undo step for an
 * ordinary surface and none for a preview. The run must come before the landing, and one job can
 * be run again after it has landed. The last test covers writing samples back over the selected
 * cloud points.
 */
#include <cmath>
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <functional>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "model/surface_jobs.h"

namespace zelt {
namespace {

// Resampled points of an n x n grid of 1 m cells.
std::vector<ResPoint> gridPoints(int n)
{
    std::vector<ResPoint> out;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Points sit at cell centres and are stored with j running fastest, so cell (i, j) is
            // at index i * n + j; the tests that erase or copy a point by position rely on this.
            ResPoint r;
            r.x = float(i) + 0.5f, r.y = float(j) + 0.5f, r.z = 0.1f * float(i);
            r.cellI = i, r.cellJ = j;
            out.push_back(r);
        }
    return out;
}

SurfaceBuildInputs inputs()
{
    SurfaceBuildInputs in;
    in.spacing = 1.0f;
    // A non-zero origin shows whether the build adds it: the point (0.5, 0.5, 0) must come out as
    // (1000.5, 2000.5, 30).
    in.cloudOrigin = {1000, 2000, 30};
    return in;
}

TEST(SurfaceBuild, GridPathAndItsRefusals)
{
    Surface3d s;
    ASSERT_TRUE(buildSurface(inputs(), gridPoints(3), nullptr, s));
    EXPECT_EQ(s.vertices.size(), 9u);
    // 3 x 3 points make 2 x 2 quads of two triangles each, and the outline has two edges a side.
    EXPECT_EQ(s.triangles.size(), 8u);
    EXPECT_EQ(s.boundaryEdges.size(), 8u);
    EXPECT_EQ(s.planeNormal, glm::dvec3(0, 0, 1));
    EXPECT_EQ(s.planePoint, s.vertices.front());
    EXPECT_EQ(s.vertices.front(), glm::dvec3(1000.5, 2000.5, 30));

    Surface3d untouched;
    // The name marks the output surface: it goes through both refused builds below, too few points
    // and a cancelled run, and must survive them.
    untouched.name = "kept";
    auto two = gridPoints(3);
    two.resize(2);
    EXPECT_FALSE(buildSurface(inputs(), two, nullptr, untouched));
    // A missing cell (i + 1, j + 1) takes both triangles of that quad away, even with r and t there: of the
    // four quads around the middle cell only one triangle each of (1, 0) and (0, 1) stays.
    auto holed = gridPoints(3);
    holed.erase(holed.begin() + 4);  // cell (1, 1)
    ASSERT_TRUE(buildSurface(inputs(), holed, nullptr, s));
    EXPECT_EQ(s.triangles.size(), 2u);
    JobProgress cancelled;
    cancelled.cancel = true;
    EXPECT_FALSE(buildSurface(inputs(), gridPoints(4), &cancelled, untouched));
    EXPECT_EQ(untouched.name, "kept");
}

TEST(SurfaceBuild, SelectedLinesBoundTheSurface)
{
    const auto points = gridPoints(8);
    struct Case {
        const char* what;
        int placeAt;
        std::vector<LimitSegment> lines;
        std::size_t vertices;
    };
    // The lines are in the points' own coordinates, without cloudOrigin. Centres run from 0.5 to
    // 7.5, so the square from 2 to 6 holds 2.5, 3.5, 4.5 and 5.5 on each axis, which gives 16
    // vertices.
    const std::vector<LimitSegment> square = {{{2, 2, 0}, {6, 2, 0}}, {{6, 2, 0}, {6, 6, 0}}, {{6, 6, 0}, {2, 6, 0}},
                                              {{2, 6, 0}, {2, 2, 0}}};
    const std::vector<LimitSegment> far = {{{20, 20, 0}, {26, 20, 0}}, {{26, 20, 0}, {26, 26, 0}}, {{26, 26, 0}, {20, 20, 0}}};
    // Lines that bound nothing usable are no error: the build still succeeds and keeps the whole
    // grid of 8 x 8 = 64 points.
    for (const Case& c : {Case{"a loop around 4 x 4 cells", kPlaceCalculated, square, 16},
                          Case{"a loop around no point: the grid", kPlaceCalculated, far, 64},
                          Case{"two open lines under Edges (robust): the grid", kPlaceEdgesRobust, {square[0], square[1]}, 64}}) {
        SurfaceBuildInputs in = inputs();
        in.placeAt = c.placeAt;
        in.lines = c.lines;
        Surface3d s;
        ASSERT_TRUE(buildSurface(in, points, nullptr, s)) << c.what;
        EXPECT_EQ(s.vertices.size(), c.vertices) << c.what;
    }
}

// Runs the job to its end on the calling thread and marks the result as preview or not before it
// is landed. Returns the same job so that the call can sit inside finishSurfaceJob.
SurfaceJob& finishedJob(SurfaceJob& job, bool preview, int n)
{
    runMeshOnlyJob(job, gridPoints(n), inputs());
    job.pendingIsPreview = preview;
    return job;
}

// The history hands each step and its direction to the callback, and applyUndoStep does the change
// to the scene. ASSERT_TRUE needs a void function here, and a failure leaves only this helper, not
// the calling test.
void undoOnce(UndoHistory& h, VrShared& vr, bool undo)
{
    auto apply = [&](const UndoStep& s, bool u) { applyUndoStep(vr, h, s, u); };
    ASSERT_TRUE(undo ? h.undo(apply) : h.redo(apply));
}

TEST(SurfaceLanding, AnOrdinaryJobLandsOnceWithOneUndoStep)
{
    VrShared vr;
    UndoHistory history;
    SurfaceJob job;
    // Line ends stored on the job become the boundaryLines of the landed surface.
    job.lineEnds = {{glm::dvec3(0, 0, 0), glm::dvec3(1, 0, 0)}};
    ASSERT_TRUE(finishSurfaceJob(finishedJob(job, false, 4), vr, history));
    ASSERT_EQ(vr.surfaces.size(), 1u);
    EXPECT_EQ(vr.surfaces[0].boundaryLines.size(), 1u);
    // 4 x 4 points make 3 x 3 quads, so 18 triangles.
    EXPECT_EQ(job.message, "3D surface created: 16 points, 18 triangles.");
    EXPECT_EQ(vr.statusText(), job.message);
    ASSERT_EQ(history.undoStack.size(), 1u);
    EXPECT_EQ(history.undoStack[0].kind, UndoSurfaces);
    EXPECT_FALSE(finishSurfaceJob(job, vr, history));  // nothing more to land
    undoOnce(history, vr, true);
    EXPECT_TRUE(vr.surfaces.empty());
    undoOnce(history, vr, false);
    EXPECT_EQ(vr.surfaces.size(), 1u);

    // A lone cell beside the grid takes part in no triangle: the result line says so.
    auto points = gridPoints(4);
    // The last point is cell (3, 3); moved to (6, 3) it has no neighbouring cells, so the points
    // rise to 17 while the triangles stay at 18.
    ResPoint lone = points.back();
    lone.x += 3, lone.cellI += 3;
    points.push_back(lone);
    runMeshOnlyJob(job, points, inputs());
    ASSERT_TRUE(finishSurfaceJob(job, vr, history));
    // rfind from position 0 can match only at the start, so this checks the beginning of the
    // message and leaves the explanation after it free.
    EXPECT_EQ(job.message.rfind("3D surface created: 17 points, 18 triangles. 1 of the points lie in no triangle: ", 0), 0u)
        << job.message;
}

TEST(SurfaceLanding, PreviewsReplaceEachOtherOutsideTheUndoSteps)
{
    VrShared vr;
    UndoHistory history;
    SurfaceJob job;
    ASSERT_TRUE(finishSurfaceJob(finishedJob(job, false, 3), vr, history));  // a real surface first
    ASSERT_TRUE(finishSurfaceJob(finishedJob(job, true, 4), vr, history));
    ASSERT_TRUE(finishSurfaceJob(finishedJob(job, true, 5), vr, history));
    ASSERT_EQ(vr.surfaces.size(), 2u);
    EXPECT_TRUE(vr.surfaces[1].preview);
    // 25 is the 5 x 5 second preview; 16 would mean the first one had stayed.
    EXPECT_EQ(vr.surfaces[1].vertices.size(), 25u);
    EXPECT_EQ(history.undoStack.size(), 1u);
    // Undo takes the real surface away and keeps the preview; the next preview still replaces it.
    undoOnce(history, vr, true);
    ASSERT_EQ(vr.surfaces.size(), 1u);
    EXPECT_TRUE(vr.surfaces[0].preview);
    ASSERT_TRUE(finishSurfaceJob(finishedJob(job, true, 3), vr, history));
    ASSERT_EQ(vr.surfaces.size(), 1u);
    EXPECT_EQ(vr.surfaces[0].vertices.size(), 9u);
    // Read after the last landing, so the check below sees the two discards alone: the first
    // raises the revision by one, the second finds no preview and must leave it.
    const auto revision = vr.surfacesRevision.load();
    EXPECT_TRUE(discardPreviewSurface(vr));
    EXPECT_TRUE(vr.surfaces.empty());
    EXPECT_FALSE(discardPreviewSurface(vr));
    EXPECT_EQ(vr.surfacesRevision.load(), revision + 1);
}

TEST(SurfaceLanding, FailuresAndCancelsLandNothing)
{
    VrShared vr;
    // A marker text: a failed landing puts its sentence in job.message only and must not overwrite
    // the status.
    vr.setStatus("before");
    UndoHistory history;
    SurfaceJob failed;
    finishedJob(failed, false, 1);  // one point: nothing meshable
    // A failed run is still done, with ok false; a cancelled one, further down, never sets done.
    EXPECT_TRUE(failed.done.load());
    EXPECT_FALSE(failed.ok.load());
    EXPECT_FALSE(finishSurfaceJob(failed, vr, history));
    EXPECT_EQ(failed.message, "Transform: nothing could be meshed from the selection.");
    EXPECT_EQ(vr.statusText(), "before");

    // A worker whose engine throws (here the free-memory probe) still ends in the failure sentence, and then
    // says why; nothing lands.
    std::vector<OctPoint> cloud;
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) cloud.push_back(OctPoint{0.5f * float(i), 0.5f * float(j), 0, 0, 0, 0, 255});
    const std::vector<std::uint8_t> flags(cloud.size(), 1);
    // Each pair holds a throwing probe and the sentence expected at the end of the message. A
    // runtime_error's own text is used with its first letter raised to a capital, while bad_alloc
    // gets a fixed sentence.
    for (const auto& [thrown, reason] :
         {std::pair<std::function<std::uint64_t()>, std::string>{
              [] () -> std::uint64_t { throw std::runtime_error("the probe failed."); }, "The probe failed."},
          {[] () -> std::uint64_t { throw std::bad_alloc(); }, "There was not enough memory for it."}}) {
        ResampleSource source;
        source.points = &cloud;
        source.flags = &flags;
        source.freeRamBytes = thrown;
        ResParams params;
        params.spacing = 1.0f;
        params.interpolateEmpty = true;
        SurfaceJob threw;
        threw.running = true;
        runSurfaceJob(threw, source, params, inputs());
        ASSERT_TRUE(threw.done.load()) << reason;
        EXPECT_FALSE(threw.ok.load());
        EXPECT_FALSE(finishSurfaceJob(threw, vr, history));
        EXPECT_EQ(threw.message, "Transform: nothing could be meshed from the selection. " + reason);
    }
    EXPECT_EQ(vr.statusText(), "before");
    EXPECT_TRUE(vr.surfaces.empty());

    SurfaceJob cancelled;
    // Cancelled before the run starts, so there is no result to land even though these points
    // would mesh.
    cancelled.progress.cancel = true;
    runMeshOnlyJob(cancelled, gridPoints(4), inputs());
    EXPECT_FALSE(cancelled.done.load());
    EXPECT_FALSE(finishSurfaceJob(cancelled, vr, history));
    EXPECT_TRUE(vr.surfaces.empty());
    EXPECT_TRUE(history.undoStack.empty());
}

TEST(SurfaceJobs, TheFullJobResamplesThenBuilds)
{
    std::vector<OctPoint> cloud;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) {
            OctPoint p;
            // Coordinates run from 0.1 to 9.85 in steps of 0.25, so each 1 m cell gets 4 x 4
            // points and the resample yields 10 x 10 = 100 samples.
            p.x = 0.25f * float(i) + 0.1f, p.y = 0.25f * float(j) + 0.1f, p.z = 0.0f;
            cloud.push_back(p);
        }
    const std::vector<std::uint8_t> flags(cloud.size(), 1);
    ResampleSource source;
    // The source holds pointers, so the cloud and its flags must outlive the run.
    source.points = &cloud;
    source.flags = &flags;
    ResParams params;
    params.spacing = 1.0f;
    SurfaceJob job;
    runSurfaceJob(job, source, params, inputs());
    ASSERT_TRUE(job.done.load() && job.ok.load());
    EXPECT_EQ(job.pending.vertices.size(), 100u);
    EXPECT_FLOAT_EQ(job.progress.progress.load(), 1.0f);
}

TEST(ResampleSelected, SamplesReplaceThePointsAndTheRestAreDeleted)
{
    std::vector<OctPoint> cloud(1100);
    // Shorter than the cloud on purpose: 1000 points are selected, 50 are flagged 0 and the last
    // 50 have no flag at all.
    std::vector<std::uint8_t> flags(1050, 0);
    for (std::size_t k = 0; k < 1000; ++k) flags[k] = 1;
    std::vector<ResPoint> samples(40);
    for (std::size_t k = 0; k < samples.size(); ++k) samples[k].x = float(k) + 0.5f, samples[k].r = 7;
    ResampleHistory history;
    EXPECT_EQ(replaceSelectedPoints(cloud, flags, samples, history), 1000u);
    // The 40 samples overwrite the first selected points in order, and the other 1000 - 40 = 960
    // are marked deleted by a NaN x, so later points keep their indices.
    EXPECT_EQ(std::count_if(cloud.begin(), cloud.end(), [](const OctPoint& p) { return std::isnan(p.x); }), 960);
    EXPECT_EQ(cloud[39].x, 39.5f);
    EXPECT_EQ(cloud[39].r, 7);
    // One batch entry holds the number of points replaced, and the flat index list holds that many
    // entries.
    EXPECT_EQ(history.batches, std::vector<std::uint64_t>{1000});
    EXPECT_EQ(history.indices.size(), 1000u);
    EXPECT_TRUE(std::all_of(flags.begin(), flags.end(), [](std::uint8_t f) { return f == 0; }));
    EXPECT_EQ(cloud[1060].x, 0.0f);  // beyond the flags: untouched
}

}  // namespace
}  // namespace zelt
