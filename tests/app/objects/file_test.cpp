// Object files: the object and what is in it written in its own frame (rotation 0, scale 1, pivot at the origin)
// with the size it has in the world, its faces with it, and the failures in words.
#include "app/objects/file.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

#include "project/project_document.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

// Saves one object out of a live scene, loads the file into a second, fresh scene through the
// ordinary project loader, and compares the two. Because the loaded scene is separate, whatever
// the checks find in it came from the file. The failure cases check the returned false together
// with the message text.
struct Saved {
    VrShared scene;
    bool read(const std::filesystem::path& path)
    {
        std::string error;
        return loadProjectJson(path.string(), scene, ProjectLoadRequest{}, error);
    }
};

TEST(ObjectFile, ATurnedAndScaledObjectIsWrittenUnturnedAtItsWorldSizeWithItsFace)
{
    test::TempDir dir;
    VrShared live;
    Layer walls;
    std::strcpy(walls.name, "Walls");
    live.layers = {Layer{}, walls};
    std::uint32_t box = 0, loose = 0;
    live.editDrawing([&](draw::Drawing& d) {
        const std::uint32_t a = d.createPoint({0, 0, 0}, "Walls"), b = d.createPoint({1, 0, 0}, "Walls"),
                            c = d.createPoint({1, 1, 0}, "Walls");
        // Both lines share point b, so the object has three points and not four; the size check
        // further down counts on that.
        const std::uint32_t l1 = d.addLine(a, b, "Walls"), l2 = d.addLine(b, c, "Walls");
        loose = d.addLine(d.createPoint({9, 9, 0}, "0"), d.createPoint({9, 8, 0}, "0"), "0");
        box = d.createObject({l1, l2}, {}, "Box", {0, 0, 0});
        // The object is made first and then moved, turned by 30 degrees and doubled. Its unit
        // lines are 2 long in the world, and the file has to hold that length with a scale of 1.
        return box != 0 && d.setObjectXform(box, {5, 5, 1}, {0, 0, 30}, {2, 2, 2});
    });
    ASSERT_NE(box, 0u);
    std::vector<glm::dvec3> world;
    {
        std::lock_guard lock(live.stateMutex);
        // Taken in list order, since the comparison with the loaded points goes index by index.
        for (const draw::DrawPoint& p : live.drawing.points)
            if (p.ob == box) world.push_back(p.p);
        Face f;
        // The face uses the object's own points in the same order, so its vertex 1 has to land on
        // point 1 after loading.
        f.vertices = world;
        f.objectId = box;
        std::lock_guard faces(live.facesMutex);
        live.faces = {f, Face{}};  // the second belongs to no object
    }
    ASSERT_EQ(world.size(), 3u);

    std::string message;
    const auto path = dir / "box.zeltobj";
    ASSERT_TRUE(saveObjectFile(live, box, path.string(), message)) << message;
    EXPECT_EQ(message, "Object saved to " + path.string());

    Saved file;
    ASSERT_TRUE(file.read(path));
    const draw::Drawing& d = file.scene.drawing;
    ASSERT_EQ(d.objects.size(), 1u);
    EXPECT_EQ(d.objects[0].pv, glm::dvec3(0.0));
    EXPECT_EQ(d.objects[0].rt, glm::dvec3(0.0));
    EXPECT_EQ(d.objects[0].sc, glm::dvec3(1.0));
    EXPECT_EQ(d.entities.size(), 2u) << "the loose line stays out";
    ASSERT_EQ(d.points.size(), 3u);
    // Distances between pairs do not change under a turn or a shift, so the shapes compare without
    // knowing either frame. A dropped scale would show as 1 instead of 2 for the first line.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            EXPECT_NEAR(glm::distance(d.points[i].p, d.points[j].p), glm::distance(world[i], world[j]), 1e-9)
                << "the shape and the world size are kept";
    // The turn is about z and leaves heights alone, so the world height less the pivot's z of 1 is
    // what the file must hold.
    EXPECT_NEAR(d.points[0].p.z, world[0].z - 1.0, 1e-9) << "relative to the pivot";
    ASSERT_EQ(file.scene.faces.size(), 1u) << "only the object's face";
    EXPECT_NEAR(glm::distance(file.scene.faces[0].vertices[1], d.points[1].p), 0.0, 1e-9);
    bool hasWalls = false;
    for (const Layer& l : file.scene.layers) hasWalls |= std::string(l.name) == "Walls";
    EXPECT_TRUE(hasWalls) << "the layer table travels with it";
}

TEST(ObjectFile, AMissingObjectOrAnUnwritablePathIsSaidInWords)
{
    test::TempDir dir;
    VrShared live;
    std::uint32_t box = 0;
    live.editDrawing([&](draw::Drawing& d) {
        box = d.createObject({d.addLine(d.createPoint({0, 0, 0}, "0"), d.createPoint({1, 0, 0}, "0"), "0")}, {}, "Box",
                             {0, 0, 0});
        return box != 0;
    });
    std::string message;
    EXPECT_FALSE(saveObjectFile(live, box + 100, (dir / "x.zeltobj").string(), message));
    EXPECT_EQ(message, "no such object");
    // The parent folder does not exist, and the last check expects that saving does not create it.
    const std::string nowhere = (dir / "no such folder" / "x.zeltobj").string();
    EXPECT_FALSE(saveObjectFile(live, box, nowhere, message));
    // Finding the text at position 0 means the message starts with it; whatever follows the path
    // is left open.
    EXPECT_EQ(message.rfind("cannot write " + nowhere, 0), 0u) << message;
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

}  // namespace
}  // namespace zelt
