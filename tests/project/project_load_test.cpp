// The project load job: an opened project's faces, saved without their corner ids, arrive linked to the drawing's
// points exactly as the frame's sync would link them, so the frame after the landing has nothing left to link.
#include <gtest/gtest.h>

#include <cstring>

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
    std::string text;
    saveProjectJson(text, saved, ProjectSaveInputs{});
    const test::TempDir dir;
    const std::string path = (dir / "faces.json").string();
    test::writeFile(path, text);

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

}  // namespace
}  // namespace zelt
