// The project load job: an opened project's faces, saved without their corner ids, arrive linked to the drawing's
// points exactly as the frame's sync would link them, so the frame after the landing has nothing left to link; the
// drawing's publication and the faces' links are worked out without the locks the frames take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>

#include "project/project_document.h"
#include "project/project_load.h"
#include "scene/vr_shared.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

struct Corner {
    glm::dvec3 p;
    int point;  // index of the point expected there, -1 when no point is within reach
};

// A face with its expected corners; `object` indexes {none, A, B}.
struct FaceCase {
    const char* name;
    int object;
    std::vector<Corner> corners;
};

// The scene saved as a project document in `dir`; its path.
std::string savedProject(const test::TempDir& dir, VrShared& saved, const char* name)
{
    std::string text;
    saveProjectJson(text, saved, ProjectSaveInputs{});
    const std::string path = (dir / name).string();
    test::writeFile(path, text);
    return path;
}

bool runLoad(ProjectLoadJob& job, const std::string& path, bool join, VrShared& scene)
{
    prepareProjectLoad(job, path, false, false, join);
    runProjectLoad(job, scene);
    return job.ok.load() != 0;
}

TEST(ProjectLoad, OpenedFacesArriveLinkedAsTheFramesSyncLinksThem)
{
    // Points in the drawing's order: four loose ones, then B's and A's, a stack of two at (2,0,0) with B's first,
    // so that only a face of B picks B's there.
    const glm::dvec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, xy{1, 1, 0}, s{2, 0, 0}, sx{3, 0, 0}, sy{2, 1, 0};
    const std::vector<FaceCase> cases = {
        {"loose", 0, {{o, 0}, {x, 1}, {y, 2}}},
        {"sharing two corners", 0, {{x, 1}, {xy, 3}, {y, 2}}},
        {"a corner on no point", 0, {{o, -1}, {x, -1}, {{5, 5, 5}, -1}}},
        {"own object's point of a stack", 2, {{s, 4}, {sx, 5}, {sy, 6}}},
        {"no object: the stack's last point", 0, {{s, 7}, {sx, 5}, {sy, 6}}},
    };

    VrShared saved;
    saved.layers.resize(1);
    std::strcpy(saved.layers[0].name, "0");
    std::vector<std::uint32_t> ids;
    std::uint32_t objects[3] = {};
    saved.editDrawing([&](draw::Drawing& d) {
        for (const glm::dvec3& p : {o, x, y, xy, s, sx, sy, s, glm::dvec3{2, 0, 5}}) ids.push_back(d.createPoint(p, "0"));
        d.addLine(ids[0], ids[1], "0");
        d.addLine(ids[2], ids[3], "0");
        objects[2] = d.createObject({d.addLine(ids[4], ids[5], "0"), d.addLine(ids[5], ids[6], "0")}, {}, "B", s);
        objects[1] = d.createObject({d.addLine(ids[7], ids[8], "0")}, {}, "A", s);
        return true;
    });
    ASSERT_TRUE(objects[1] && objects[2]);
    for (const FaceCase& c : cases) {
        Face f;
        for (const Corner& k : c.corners) f.vertices.push_back(k.p);
        f.objectId = objects[c.object];
        std::strcpy(f.layer, "0");
        saved.faces.push_back(f);
    }
    const test::TempDir dir;
    const std::string path = savedProject(dir, saved, "faces.json");

    // The frame's sync over the same document's drawing and faces as read (a join reads without linking).
    VrShared reference;
    ProjectLoadJob joined;
    ASSERT_TRUE(runLoad(joined, path, true, reference)) << joined.error;
    reference.drawing = joined.joinStore.drawing;
    reference.faces = joined.joinStore.faces;
    reference.syncFacesToPoints();

    VrShared opened;
    ProjectLoadJob job;
    ASSERT_TRUE(runLoad(job, path, false, opened)) << job.error;
    ASSERT_EQ(opened.faces.size(), cases.size());
    ASSERT_EQ(reference.faces.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const Face& f = opened.faces[i];
        EXPECT_EQ(f.cornerPointIds, reference.faces[i].cornerPointIds);
        EXPECT_EQ(f.vertices, reference.faces[i].vertices);
        EXPECT_EQ(f.objectId, reference.faces[i].objectId);
        draw::PointIds expected;
        for (const Corner& k : cases[i].corners)
            if (k.point >= 0) expected.push_back(ids[std::size_t(k.point)]);
        EXPECT_EQ(f.cornerPointIds, expected);
    }

    // The frame after the landing: nothing to link, nothing changed.
    const std::uint64_t revision = opened.facesRevision.load();
    opened.faceRelinkDistanceTests = 0;
    opened.syncFacesToPoints();
    EXPECT_EQ(opened.faceRelinkDistanceTests, 0u);
    EXPECT_EQ(opened.facesRevision.load(), revision);
}

TEST(ProjectLoad, AnOpenWorksOutItsDrawingAwayFromTheFramesLocksAndLandsAsPublishedThere)
{
    // A project of lines, a circle and an object, with faces saved without their corner ids.
    VrShared saved;
    saved.layers.resize(1);
    std::strcpy(saved.layers[0].name, "0");
    std::uint32_t object = 0, line = 0;
    saved.editDrawing([&](draw::Drawing& d) {
        std::vector<std::uint32_t> p;
        for (const glm::dvec3& v : {glm::dvec3{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {4, 0, 0}, {5, 0, 0}, {4, 1, 0}})
            p.push_back(d.createPoint(v, "0"));
        line = d.addLine(p[0], p[1], "0");
        d.addLine(p[1], p[2], "0");
        d.addCircle(p[0], 0.5, {0, 0, 1}, "0");
        object = d.createObject({d.addLine(p[3], p[4], "0"), d.addLine(p[4], p[5], "0")}, {}, "A", {4, 0, 0});
        return true;
    });
    ASSERT_TRUE(object && line);
    for (const std::vector<glm::dvec3>& corners :
         {std::vector<glm::dvec3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, std::vector<glm::dvec3>{{4, 0, 0}, {5, 0, 0}, {4, 1, 0}}}) {
        Face f;
        f.vertices = corners;
        std::strcpy(f.layer, "0");
        saved.faces.push_back(f);
    }
    const test::TempDir dir;
    const std::string path = savedProject(dir, saved, "open.json");

    // The scene's fields the publication reads, changed on another thread while the reader works (or not).
    struct Case {
        const char* name;
        bool hideLineMeanwhile;
    };
    for (const Case& c : {Case{"nothing changes meanwhile", false}, Case{"a line is hidden meanwhile", true}}) {
        SCOPED_TRACE(c.name);
        // The scene holds a project already: a line and a face.
        VrShared opened;
        opened.editDrawing([](draw::Drawing& d) {
            d.addLine(d.createPoint({9, 9, 9}, "0"), d.createPoint({9, 9, 10}, "0"), "0");
            return true;
        });
        opened.faces.resize(1);
        const std::vector<LineRecord> linesBefore = opened.lines;
        ASSERT_EQ(linesBefore.size(), 1u);

        // Before each of the reader's steps, another thread (a frame) takes the frame's locks without waiting and
        // finds the project as it was: its drawing until the faces are linked, then its faces.
        std::vector<std::string> steps;
        ProjectLoadJob job;
        job.beforeStep = [&](const char* step) {
            steps.push_back(step);
            const bool asItWas = std::async(std::launch::async, [&] {
                std::unique_lock edit(opened.editMutex, std::try_to_lock);
                std::unique_lock state(opened.stateMutex, std::try_to_lock);
                std::unique_lock faces(opened.facesMutex, std::try_to_lock);
                if (!edit.owns_lock() || !state.owns_lock() || !faces.owns_lock()) return false;
                // Once the reader has taken the fields: the drawing it made ready no longer fits the scene.
                if (c.hideLineMeanwhile && steps.size() == 2) opened.hiddenIds.insert(line);
                const bool drawingIn = std::string_view(step) == kLinkFacesStep;
                return (opened.lines.size() == 1 && opened.lines[0].a == linesBefore[0].a) != drawingIn &&
                       opened.faces.size() == 1;
            }).get();
            EXPECT_TRUE(asItWas) << "at " << step;
        };
        ASSERT_TRUE(runLoad(job, path, false, opened)) << job.error;
        EXPECT_EQ(steps, (std::vector<std::string>{ReadyDrawing::kSyncStep, ReadyDrawing::kLinesStep, kIndexPointsStep,
                                                   kLinkFacesStep}));

        // The drawing published and the faces linked in place, from the same document as read.
        VrShared reference;
        ProjectLoadJob joined;
        ASSERT_TRUE(runLoad(joined, path, true, reference)) << joined.error;
        if (c.hideLineMeanwhile) reference.hiddenIds.insert(line);
        reference.drawing = joined.joinStore.drawing;
        reference.publishDrawing();
        reference.faces = joined.joinStore.faces;
        reference.syncFacesToPoints();

        EXPECT_TRUE(draw::DrawingDelta::between(reference.drawing, opened.drawing).empty());
        EXPECT_EQ(opened.drawing.hiddenIds, reference.drawing.hiddenIds);
        EXPECT_EQ(opened.drawing.selectedObject, reference.drawing.selectedObject);
        ASSERT_EQ(opened.lines.size(), reference.lines.size());
        EXPECT_EQ(std::count(opened.lineEntityIds.begin(), opened.lineEntityIds.end(), line), c.hideLineMeanwhile ? 0 : 1);
        for (std::size_t i = 0; i < opened.lines.size(); ++i) {
            const LineRecord &a = opened.lines[i], &b = reference.lines[i];
            EXPECT_TRUE(a.a == b.a && a.b == b.b && a.colour == b.colour && std::strcmp(a.layer, b.layer) == 0 &&
                        a.ownColour == b.ownColour && a.dashStyle == b.dashStyle && a.dashLength == b.dashLength &&
                        a.dashPhase == b.dashPhase && a.construction == b.construction)
                << "record " << i;
        }
        EXPECT_EQ(opened.lineEntityIds, reference.lineEntityIds);
        EXPECT_TRUE(opened.selectedLines.empty());
        ASSERT_EQ(opened.faces.size(), reference.faces.size());
        for (std::size_t i = 0; i < opened.faces.size(); ++i) {
            EXPECT_EQ(opened.faces[i].cornerPointIds, reference.faces[i].cornerPointIds);
            EXPECT_FALSE(opened.faces[i].cornerPointIds.empty());
            EXPECT_EQ(opened.faces[i].vertices, reference.faces[i].vertices);
            EXPECT_EQ(opened.faces[i].objectId, reference.faces[i].objectId);
        }
        // Nothing left for the frame to link.
        opened.faceRelinkDistanceTests = 0;
        opened.syncFacesToPoints();
        EXPECT_EQ(opened.faceRelinkDistanceTests, 0u);
    }
}

}  // namespace
}  // namespace zelt
