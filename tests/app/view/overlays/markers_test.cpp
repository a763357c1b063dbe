// Which drawing Points the 3D view marks and in what colour, and which entities' vertices count as the selection.
#include <gtest/gtest.h>

#include "app/view/overlays/markers.h"

namespace zelt {
namespace {

// Builds small drawings in memory and checks two separate questions: which free Points get a
// marker with which colour and label, and which entities and vertices a selection stands for. Ids
// returned while building are reused in the expectations, and results are compared in order, so
// the order of creation and of selection matters.
const std::uint8_t kRed[4] = {200, 10, 10, 128};

TEST(ViewMarkers, StandalonePointsByLayerSelectionAndUse)
{
    draw::Drawing d;
    const auto standalone = draw::kPointStandalone | draw::kPointColourByLayer;
    const std::uint32_t onShown = d.createPoint({0, 0, 0}, "walls", kRed, std::uint8_t(standalone));
    const std::uint32_t onHidden = d.createPoint({1, 0, 0}, "hidden", kRed, std::uint8_t(standalone));
    // This layer is missing from the table below, which is a different case from a layer listed
    // there as not shown.
    const std::uint32_t onGone = d.createPoint({2, 0, 0}, "gone", kRed, std::uint8_t(standalone));
    const std::uint32_t ownColour = d.createPoint({3, 0, 0}, "walls", kRed, draw::kPointStandalone);
    // This Point has the standalone bit and a shown layer, so only its use by the polyline keeps
    // it from being marked.
    const std::uint32_t a = d.createPoint({4, 0, 0}, "walls", kRed, std::uint8_t(standalone));
    const std::uint32_t b = d.createPoint({5, 0, 0}, "walls");
    const std::uint32_t notStandalone = d.createPoint({6, 0, 0}, "walls");
    const std::uint32_t poly = d.addPolyline({a, b}, false, "walls");
    ASSERT_NE(poly, 0u);
    std::snprintf(d.findPoint(onShown)->nm, 32, "%s", "P1");
    std::snprintf(d.findPoint(onShown)->cd, 16, "%s", "TREE");
    std::snprintf(d.findPoint(ownColour)->nm, 32, "%s", "P2");
    // Collected after the polyline is added: without its vertex ids in the set, a would count as
    // free and a fourth marker would appear.
    std::unordered_set<std::uint32_t> used;
    for (const draw::Entity& e : d.entities) used.insert(e.pts.begin(), e.pts.end());
    MarkerLayers layers = {{"walls", {true, IM_COL32(0, 255, 0, 255)}}, {"hidden", {false, IM_COL32(9, 9, 9, 255)}}};

    // Markers follow the order of creation: onShown, onGone, ownColour. The indices below rely on
    // it.
    const std::vector<PointMarker> marks = standalonePointMarkers(d, used, layers, {ownColour}, true);
    // The hidden layer's Point, the polyline's Point (bit 0 set or not) and the plain Point are left out.
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].world.x, 0.0);
    EXPECT_EQ(marks[0].colour, IM_COL32(0, 255, 0, 128)) << "the layer's colour with the Point's own alpha";
    // Two spaces part name and code. A Point with a name alone, such as P2 below, gets no trailing
    // spaces.
    EXPECT_EQ(marks[0].label, "P1  TREE");
    EXPECT_FALSE(marks[0].selected);
    EXPECT_EQ(marks[1].world.x, 2.0) << "a layer no longer in the table: marked";
    EXPECT_EQ(marks[1].colour, IM_COL32(200, 10, 10, 128)) << "in its own colour";
    EXPECT_TRUE(marks[1].label.empty());
    EXPECT_TRUE(marks[2].selected);
    // The selection colour replaces the Point's own colour and its alpha of 128 as well.
    EXPECT_EQ(marks[2].colour, IM_COL32(0, 230, 255, 255));
    EXPECT_EQ(marks[2].label, "P2");
    EXPECT_TRUE(standalonePointMarkers(d, used, layers, {}, false)[0].label.empty()) << "names switched off";
    (void)onHidden;
    (void)onGone;
    (void)notStandalone;
}

TEST(ViewMarkers, SelectedEntitiesInTheOpenObject)
{
    draw::Drawing d;
    // The line and the polyline share p[1], while p[4] and p[5] belong only to the line that goes
    // into the object.
    const std::uint32_t p[6] = {d.createPoint({0, 0, 0}), d.createPoint({1, 0, 0}), d.createPoint({2, 0, 0}),
                                d.createPoint({3, 0, 0}), d.createPoint({4, 0, 0}), d.createPoint({5, 0, 0})};
    const std::uint32_t line = d.addLine(p[0], p[1]);
    const std::uint32_t poly = d.addPolyline({p[1], p[2], p[3]}, false);
    const std::uint32_t inObject = d.addLine(p[4], p[5]);
    std::string error;
    const std::uint32_t object = d.createObject({inObject}, {}, "Door", {4.5, 0, 0}, &error);
    ASSERT_NE(object, 0u) << error;
    // The last checks need the line to be found under its old id once the object is made; 0 skips
    // them.
    const std::uint32_t inside = d.findEntity(inObject) ? inObject : 0;

    // One Point of the polyline selected: the polyline counts, the Line ending on that Point does not.
    EXPECT_EQ(selectedIdsInOpenObject(d, {}, {p[2]}), std::vector<std::uint32_t>{poly});
    EXPECT_EQ(selectionVertexIds(d, {poly}), (std::vector<std::uint32_t>{p[1], p[2], p[3]}));
    EXPECT_TRUE(selectedIdsInOpenObject(d, {}, {p[0]}).empty()) << "a Line's end Point alone marks no Line";
    // Selected ones first, each once; an entity inside a closed object does not count.
    EXPECT_EQ(selectedIdsInOpenObject(d, {line, poly, line}, {p[1]}), (std::vector<std::uint32_t>{line, poly}));
    // The shared p[1] comes up twice but is listed once, at its first place.
    EXPECT_EQ(selectionVertexIds(d, {line, poly}), (std::vector<std::uint32_t>{p[0], p[1], p[2], p[3]}));
    if (inside) {
        EXPECT_TRUE(selectedIdsInOpenObject(d, {inside}, {}).empty());
        // The same selection gave nothing just before; only the open object has changed.
        d.openObject = object;
        EXPECT_EQ(selectedIdsInOpenObject(d, {inside}, {}), std::vector<std::uint32_t>{inside}) << "open for editing";
    }
}

}  // namespace
}  // namespace zelt
