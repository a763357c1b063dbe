// The default entity record: a default-constructed entity, an entity made by the drawing's add operations and
// an entity read from a project that carries only its id, kind and points all start from the same values.
#include <cstring>

#include <gtest/gtest.h>

#include "project/project_document.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// Every field but the ones an add operation or the document sets on purpose.
void expectDefaults(const draw::Entity& e)
{
    EXPECT_EQ(e.f, draw::kEntityColourByLayer);
    EXPECT_EQ(e.r, 0.0);
    EXPECT_EQ(e.n, glm::dvec3(0, 0, 1));
    EXPECT_EQ(e.ob, 0u);
    EXPECT_EQ(e.ds, 0);
    EXPECT_EQ(e.dl, 0.5f);
    EXPECT_EQ(e.ky, 0);
    EXPECT_EQ(e.fl, 0);
    EXPECT_EQ(e.hp, 0);
    EXPECT_EQ(e.hs, 0.25f);
    EXPECT_EQ(e.ha, 45.0f);
    EXPECT_EQ(e.ra, 1.0);
    EXPECT_EQ(e.a0, 0.0);
    EXPECT_EQ(e.a1, 0.0);
    EXPECT_TRUE(e.tx.empty());
    EXPECT_EQ(e.th, 0.25);
    EXPECT_EQ(e.ta, 0.0);
    EXPECT_EQ(e.jt, 0);
    EXPECT_EQ(e.bw, 0.0);
}

TEST(DefaultEntityRecord, ConstructedMadeAndReadEntitiesStartAlike)
{
    const draw::Entity fresh;
    expectDefaults(fresh);
    EXPECT_EQ(fresh.id, 0u);
    EXPECT_EQ(fresh.k, draw::KindLine);
    EXPECT_TRUE(fresh.pts.empty());
    EXPECT_EQ(fresh.rgba, (draw::Rgba{255, 234, 0, 255}));
    const char zeros[32] = {};
    EXPECT_EQ(std::memcmp(fresh.li, zeros, sizeof zeros), 0);

    draw::Drawing d;
    const std::uint32_t line = d.addLine(d.createPoint({0, 0, 0}), d.createPoint({1, 0, 0}));
    ASSERT_NE(line, 0u);
    expectDefaults(*d.findEntity(line));

    // A document whose entities carry only id, kind and points; a text height, dash length, ellipse ratio
    // and box width of 0 or less keep the defaults.
    const char* doc = R"({"layers": [{"name": "0"}],
        "drawPoints": [{"id": 1, "p": [0, 0, 0]}, {"id": 2, "p": [1, 0, 0]}, {"id": 3, "p": [2, 0, 0]}],
        "drawEntities": [{"id": 4, "k": 0, "pts": [1, 2]},
                         {"id": 5, "k": 7, "pts": [3], "th": 0, "dl": 0, "bw": -1, "tx": "A"},
                         {"id": 6, "k": 6, "pts": [1, 2]}],
        "drawNextId": 7})";
    VrShared vr;
    ProjectLoadRequest req;
    std::string layout, error;
    req.layout = &layout;
    ASSERT_TRUE(loadProjectText(doc, "/tmp/p/job.json", vr, req, error, nullptr)) << error;
    ASSERT_EQ(vr.drawing.entities.size(), 3u);
    expectDefaults(vr.drawing.entities[0]);
    const draw::Entity& text = vr.drawing.entities[1];
    EXPECT_EQ(text.th, 0.25);
    EXPECT_EQ(text.dl, 0.5f);
    EXPECT_EQ(text.bw, 0.0);
    const draw::Entity& ellipse = vr.drawing.entities[2];  // a whole ellipse with equal axes
    EXPECT_EQ(ellipse.ra, 1.0);
    EXPECT_EQ(ellipse.a0, ellipse.a1);
}

}  // namespace
}  // namespace zelt
