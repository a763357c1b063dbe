/*
 * Drives the layers panel without drawing it: requests that the rows would raise are filled in by
 * hand and carried out, and the effects are read back from the scene, the undo history, the status
 * text and a fake host. The host stands for the cloud list and the 3D view, and notes some of what
 * it is asked. A request keeps its fields between runs, so a test that runs it again repeats
 * whatever it still holds. Other tests call the panel's helpers for sorting, labels, contours and
 * links directly.
 */
#include "ui/layers_panel.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include "scene/layer_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zelt::ui {
namespace {

// The cloud list and the 3D view as plain records.
class FakeHost : public LayersPanelHost {
public:
    // Most host calls name a cloud by its index here, while the selection and the links use its
    // id. The fixture gives index i the id 100 + i, which holds until a test erases a cloud.
    std::vector<LayersCloud> list;
    int current = -1;
    std::set<std::uint64_t> selected;
    std::vector<std::uint32_t> objects;
    std::vector<int> surfaces;
    std::vector<LayersCloud> clouds() override { return list; }
    int currentCloud() override { return current; }
    std::set<std::uint64_t> selectedCloudIds() override { return selected; }
    void setSelectedCloudIds(const std::set<std::uint64_t>& ids) override { selected = ids; }
    void setCloudEye(int i, bool eye) override { list[std::size_t(i)].eye = eye; }
    void setCloudLocked(int i, bool locked) override { list[std::size_t(i)].locked = locked; }
    void setCloudLayer(int i, std::int32_t layer) override { list[std::size_t(i)].layer = layer; }
    void renameCloud(int, const std::string&) override {}
    void makeCurrentCloud(int i) override { current = i; }
    void frameCloud(int) override {}
    bool cloudsBusy() override { return false; }
    void hoverCloud(int) override {}
    // map[old index] is the new index. A cloud whose layer is negative or past the map's end keeps
    // its value.
    void followLayerIndices(const std::vector<std::int32_t>& map) override
    {
        for (LayersCloud& c : list)
            if (c.layer >= 0 && std::size_t(c.layer) < map.size()) c.layer = map[std::size_t(c.layer)];
    }
    std::vector<std::uint32_t> selectedObjects() override { return objects; }
    void selectObject(std::uint32_t, int) override {}
    std::vector<int> selectedSurfaces() override { return surfaces; }
    void deselectSurface(int index) override { std::erase(surfaces, index); }
    void selectSurface(int index, bool) override { surfaces = {index}; }
    std::vector<LayersLink> cloudLinks() override { return links; }
    LayersBundles bundles() override { return groups; }
    void setCloudBundleLinked(int i, bool linked) override { list[std::size_t(i)].bundleLinked = linked; }
    // A pair matches only in its stored order: (a, b) does not remove a link kept as (b, a).
    void forgetCloudLinks(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& pairs) override
    {
        std::erase_if(links, [&](const LayersLink& l) {
            return std::find(pairs.begin(), pairs.end(), std::make_pair(l.cloudA, l.cloudB)) != pairs.end();
        });
    }
    std::string bundleJobRefusal() override { return ""; }
    void askUnloadCloud(int i) override { unloadAsked = i; }
    int unloadAsked = -1;
    bool contourJobRunning() override { return false; }
    // The box is noted even when the answer is false, so framedBoxes counts the refused tries as
    // well.
    bool frameSurveyBox(const std::array<double, 3>& lo, const std::array<double, 3>& hi) override
    {
        framedBoxes.emplace_back(lo, hi);
        return cloudOpen;
    }
    bool cloudOpen = true;
    std::vector<std::pair<std::array<double, 3>, std::array<double, 3>>> framedBoxes;
    void contoursToDxf() override { ++dxfAsked; }
    int dxfAsked = 0;
    void askCloudShift(int i) override { shiftAsked = i; }
    int shiftAsked = -1;
    std::string alignRefusal() override { return ""; }
    void copyPointStyle(int from, const std::vector<int>& to) override { styleCopies.emplace_back(from, to); }
    std::vector<std::pair<int, std::vector<int>>> styleCopies;
    std::string duplicateRefusal(int) override { return ""; }
    void duplicateCloud(int i) override { duplicateAsked = i; }
    int duplicateAsked = -1;
    std::vector<LayersLink> links;
    LayersBundles groups;
};

// The panel is built from the three members above it. Members are constructed in the order they
// are declared and destroyed in reverse, so it has to stay last.
struct Fixture {
    VrShared vr;
    UndoHistory history;
    FakeHost host;
    LayersPanel panel{vr, history, host};
    explicit Fixture(const std::vector<const char*>& layers = {"A", "B", "C", "D"})
    {
        // Drops any layers a new VrShared starts with, so that indices match the given names.
        vr.layers.clear();
        for (const char* n : layers) {
            Layer l;
            draw::setFixedText(l.name, n);
            vr.layers.push_back(l);
        }
        for (int i = 0; i < 5; ++i) {
            LayersCloud c;
            c.loaded = true;
            c.id = std::uint64_t(100 + i);
            c.name = "scan" + std::to_string(i);
            // Clouds 0 and 3 lie on the first layer, 1 and 4 on the second, 2 on the third; the
            // fourth layer starts without clouds.
            c.layer = i % 3;
            host.list.push_back(c);
        }
    }
    // Takes the requests by value, so carryOut works on a copy and the caller can change a field
    // and run the rest again.
    void run(LayersPanelRequests r)
    {
        panel.readFrameData();  // what the rows would have drawn from
        panel.carryOut(r);
    }
    // Joins the names in list order, so that with one-letter names a single string shows the whole
    // order.
    std::string names()
    {
        std::string out;
        for (const Layer& l : vr.layers) out += layerName(l);
        return out;
    }
};

TEST(LayersPanel, CloudsMovedOntoALayerStayWhereTheirOwnLayerIsLocked)
{
    Fixture f;
    f.vr.layers[1].locked = 1;  // clouds 1 and 4 lie on B
    LayersPanelRequests r;
    r.cloudsToMove = {0, 1, 2, 3, 4};
    r.cloudsTargetLayer = 3;
    f.run(r);
    EXPECT_EQ(f.vr.statusText(), "2 clouds are on a locked layer and stayed there -- unlock the layer to move them");
    for (int i : {0, 2, 3}) EXPECT_EQ(f.host.list[std::size_t(i)].layer, 3);
    for (int i : {1, 4}) EXPECT_EQ(f.host.list[std::size_t(i)].layer, 1);

    f.vr.layers[3].locked = 1;
    // Cloud 1 still lies on the locked B, so both the source and the target would refuse; only the
    // target's message may appear.
    r.cloudsToMove = {1};
    f.run(r);
    EXPECT_EQ(f.vr.statusText(), "Layer 'D' is locked -- unlock the layer first") << "the target refuses first";
}

TEST(LayersPanel, AMovedLayerTakesItsPlaceAndTheCloudsAndActiveLayerFollow)
{
    Fixture f({"0", "1", "2", "3", "4"});
    f.vr.activeLayer.store(1);
    LayersPanelRequests r;
    r.moveLayerFrom = 1;
    // The target is the index the layer has after the move. Taking 1 out of 01234 and putting it
    // at index 3 gives 02314, so the old indices 1, 2 and 3 become 3, 1 and 2, and everything that
    // stores a layer index has to follow.
    r.moveLayerTo = 3;
    f.run(r);
    EXPECT_EQ(f.names(), "02314");
    EXPECT_EQ(f.vr.activeLayer.load(), 3);
    EXPECT_EQ(f.host.list[1].layer, 3) << "a cloud on the moved layer";
    EXPECT_EQ(f.host.list[2].layer, 1) << "a cloud on a layer that moved up";
}

TEST(LayersPanel, ShowingALayerAloneTwiceBringsTheOthersBack)
{
    Fixture f;
    // Hidden before the solo, so bringing the others back must not show it: the old state is
    // restored, not every layer turned on.
    f.vr.layers[2].visible = 0;
    LayersPanelRequests r;
    r.soloLayer = 1;
    f.run(r);
    EXPECT_EQ(f.vr.statusText(), "Showing only layer 'B' -- Alt+click its eye again to bring the others back");
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(f.vr.layers[i].visible != 0, i == 1);
    f.run(r);
    EXPECT_EQ(f.vr.statusText(), "Layers shown as they were");
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(f.vr.layers[i].visible != 0, i != 2);
    // The solo and its return each left a snapshot. One undo therefore goes back to the state
    // between them, with only layer B shown.
    EXPECT_EQ(f.panel.visibilityUndo.size(), 2u);
    EXPECT_TRUE(f.panel.undoVisibility());
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(f.vr.layers[i].visible != 0, i == 1);
}

TEST(LayersPanel, ShowingOneCloudAloneAndRestoringBringsBackExactlyWhatWasShown)
{
    Fixture f;
    // One hidden cloud and one hidden layer make the starting view uneven, so a restore that
    // merely showed everything would fail.
    f.host.list[3].eye = false;
    f.vr.layers[1].visible = 0;  // cloud 1's layer is hidden
    LayersPanelRequests solo;
    solo.soloCloudIndex = 1;
    f.run(solo);
    EXPECT_EQ(f.vr.statusText(), "Showing only 'scan1' -- Alt+click its eye again to bring the others back");
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(f.host.list[i].eye, i == 1) << i;
    EXPECT_EQ(f.vr.layers[1].visible, 1) << "its layer is shown so that the cloud is drawn";
    EXPECT_TRUE(f.panel.soloViewActive());
    // A second solo while one is in force keeps the view from before the first.
    solo.soloCloudIndex = 2;
    f.run(solo);
    LayersPanelRequests restore;
    restore.restoreClouds = true;
    f.run(restore);
    EXPECT_EQ(f.vr.statusText(), "Clouds view restored (5 clouds)");
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(f.host.list[i].eye, i != 3) << i;
    // Hidden again although the solo had shown it: the restore covers layers as well as clouds.
    EXPECT_EQ(f.vr.layers[1].visible, 0);
    EXPECT_FALSE(f.panel.soloViewActive());

    // A solo whose cloud went is dropped: nothing is left to restore to.
    f.run(solo);
    // Erases the soloed cloud. scan3 slides into index 2, so the solo has to be tied to the cloud
    // itself and not to its place in the list.
    f.host.list.erase(f.host.list.begin() + 2);
    EXPECT_FALSE(f.panel.soloViewActive());
    // Cleared so that the empty text below shows that the restore did nothing, and is not hidden
    // by the earlier message.
    f.vr.setStatus("");
    f.run(restore);
    EXPECT_EQ(f.vr.statusText(), "");
}

TEST(LayersPanel, VisibilityUndoKeepsFortyStepsAndGivesCloudsBackAfterALayerWasAdded)
{
    Fixture f;
    for (int i = 0; i < 41; ++i) f.panel.pushVisibilitySnapshot();
    EXPECT_EQ(f.panel.visibilityUndo.size(), 40u);
    // Leaves exactly one snapshot for the rest of the test, which is why the second undo at the
    // end returns false.
    f.panel.visibilityUndo.clear();
    f.panel.pushVisibilitySnapshot();
    f.host.list[0].eye = false;
    f.vr.layers[0].visible = 0;
    // The scene now has five layers against the four in the snapshot, so the saved layer states
    // can no longer be matched by index. Clouds are not affected by that.
    appendNewLayer(f.vr);
    EXPECT_TRUE(f.panel.undoVisibility());
    EXPECT_TRUE(f.host.list[0].eye);
    EXPECT_EQ(f.vr.layers[0].visible, 0) << "the layer list changed: only the clouds come back";
    EXPECT_FALSE(f.panel.undoVisibility());
}

TEST(LayersPanel, HideSelectionHidesEverySelectedCloudWithOneSnapshot)
{
    Fixture f;
    f.host.current = 1;
    // These ids are the clouds at indices 1 and 3. Cloud 1 is also the current one and must not be
    // counted twice in the message.
    f.host.selected = {101, 103};
    LayersPanelRequests r;
    r.hideSelection = true;
    f.run(r);
    EXPECT_FALSE(f.host.list[1].eye);
    EXPECT_FALSE(f.host.list[3].eye);
    EXPECT_TRUE(f.host.list[0].eye);
    EXPECT_EQ(f.vr.statusText(), "2 clouds hidden (Ctrl+Z in Layers brings them back)");
    EXPECT_TRUE(f.panel.undoVisibility());
    EXPECT_TRUE(f.host.list[1].eye);
}

TEST(LayersPanel, ARenameRequestToANameInUseIsRefusedAndAGoodOneIsOneUndoStep)
{
    Fixture f;
    LayersPanelRequests r;
    r.layerRenameIndex = 0;
    r.layerRenameNew = "B";
    f.run(r);
    EXPECT_EQ(f.names(), "ABCD");
    EXPECT_EQ(f.vr.statusText(), "A layer named 'B' already exists -- pick another name");
    r.layerRenameNew = "Walls";
    f.run(r);
    EXPECT_EQ(f.names(), "WallsBCD");
    // The refused name left no step behind, so the only one is the rename to Walls.
    EXPECT_EQ(f.history.undoStack.size(), 1u);
    EXPECT_EQ(f.host.list[0].layer, 0) << "clouds stay on the renamed layer";
}

TEST(LayersPanel, ObjectsMoveToALayerAsOneStepAndLockedOnesStay)
{
    Fixture f;
    std::uint32_t free = 0, held = 0, line = 0;
    f.vr.editDrawing([&](draw::Drawing& d) {
        // The first object is built from a line on layer A, the second from a line on layer C,
        // which is locked before the move.
        line = d.addLine(d.createPoint({0, 0, 0}, "A"), d.createPoint({1, 0, 0}, "A"), "A");
        free = d.createObject({line}, {}, "Door", {0, 0, 0});
        const std::uint32_t other = d.addLine(d.createPoint({0, 1, 0}, "C"), d.createPoint({1, 1, 0}, "C"), "C");
        held = d.createObject({other}, {}, "Wall", {0, 0, 0});
        d.findObject(free)->li[0] = 'A';
        draw::setFixedText(d.findObject(held)->li, "C");
        return true;
    });
    f.vr.layers[2].locked = 1;
    LayersPanelRequests r;
    r.objectsToMove = {free, held};
    r.objectsTargetLayer = 3;
    f.run(r);
    // The count covers only what moved. The line the object is built from goes to the new layer
    // with it, while the object on the locked layer is passed over without stopping the move.
    EXPECT_EQ(f.vr.statusText(), "1 object moved to layer 'D'");
    {
        // The drawing is read under stateMutex, and the inner block releases the lock before the
        // history is checked.
        std::lock_guard lock(f.vr.stateMutex);
        EXPECT_STREQ(f.vr.drawing.findObject(free)->li, "D");
        EXPECT_STREQ(f.vr.drawing.findEntity(line)->li, "D");
        EXPECT_STREQ(f.vr.drawing.findObject(held)->li, "C");
    }
    EXPECT_EQ(f.history.undoStack.size(), 1u);
}

TEST(LayersPanel, SurfaceEyesOfOneGestureAreOneStepAndLockedLayersRefuse)
{
    Fixture f;
    f.vr.surfaces.resize(3);
    f.vr.surfaces[2].layer = 1;
    f.vr.layers[1].locked = 1;
    // A gesture number groups the changes made during one drag over the eyes, so that one undo
    // takes them all back.
    f.panel.surfaceGesture = 5;
    LayersPanelRequests r;
    for (std::uint32_t i = 0; i < 3; ++i) r.surfaceRequests.push_back({1, i, "0"});
    // Kind 1 with "0" hides a surface; kind 2 with "1" would lock it. On a locked layer hiding is
    // still allowed but locking is refused, so surface 2 ends up hidden and not locked.
    r.surfaceRequests.push_back({2, 2, "1"});
    f.run(r);
    EXPECT_TRUE(f.vr.surfaces[0].hidden && f.vr.surfaces[1].hidden && f.vr.surfaces[2].hidden);
    EXPECT_FALSE(f.vr.surfaces[2].locked);
    // An unnamed surface is called by its index plus one, so index 2 reads as Surface 3.
    EXPECT_EQ(f.vr.statusText(), "'Surface 3' is on the locked layer 'B' -- unlock the layer to change it");
    LayersPanelRequests again;
    again.surfaceRequests.push_back({1, 1, "0"});  // already hidden: nothing to record
    f.run(again);
    ASSERT_EQ(f.history.undoStack.size(), 1u);
    // One field record for each surface hidden. Neither the refused lock nor the repeated hide
    // adds to the step.
    EXPECT_EQ(f.history.undoStack[0].surfaceFields.size(), 3u);
}

// Two lines about a survey origin: an open minor one and a closed major one, plus a line naming points past
// the list (a damaged set), which must not widen the box.
std::shared_ptr<ContourLines> twoContours()
{
    auto set = std::make_shared<ContourLines>();
    set->origin = {500000.0, 6000000.0, 100.0};
    set->points = {{-1, -2}, {3, 4}, {10, 10}, {12, 10}, {12, 13}};
    ContourLine minor;
    minor.first = 0;
    minor.count = 2;
    minor.elevation = 1.5f;
    ContourLine major;
    major.first = 2;
    major.count = 3;
    major.elevation = 5.0f;
    major.major = 1;
    major.closed = 1;
    ContourLine damaged;
    // Asks for points 4 to 12 of a list of five. If the line were counted, its elevation of 900
    // would lift the top of the box from 105 to 1000.
    damaged.first = 4;
    damaged.count = 9;
    damaged.elevation = 900.0f;
    set->lines = {minor, major, damaged};
    return set;
}

TEST(LayersPanelContours, FramingBoxesEveryVertexAtItsHeightInSurveyCoordinatesOrSaysWhyNot)
{
    Fixture f;
    f.vr.setContourLines(twoContours());
    LayersPanelRequests r;
    r.contourRequests = {0};
    f.run(r);
    ASSERT_EQ(f.host.framedBoxes.size(), 1u);
    // The points span x from -1 to 12 and y from -2 to 13, and the heights run from 1.5 to 5.
    // Adding the origin (500000, 6000000, 100) gives the corners below.
    const auto& [lo, hi] = f.host.framedBoxes[0];
    EXPECT_DOUBLE_EQ(lo[0], 499999.0);
    EXPECT_DOUBLE_EQ(lo[1], 5999998.0);
    EXPECT_DOUBLE_EQ(lo[2], 101.5);
    EXPECT_DOUBLE_EQ(hi[0], 500012.0);
    EXPECT_DOUBLE_EQ(hi[1], 6000013.0);
    EXPECT_DOUBLE_EQ(hi[2], 105.0) << "the damaged line is left out";
    // The number is that of all lines in the set, including the damaged one that the box ignores.
    EXPECT_EQ(f.vr.statusText(), "Framed the contours (3 lines)");

    f.host.cloudOpen = false;
    f.run(r);
    EXPECT_EQ(f.vr.statusText(), "Open a point cloud to frame the contours in the 3D view.");

    // Written to DXF and deleted in one frame: the DXF goes first and the framing finds nothing left.
    f.host.cloudOpen = true;
    f.vr.setStatus("");
    // The order in this list does not decide the order of the work: framing is listed first, yet
    // the set is gone by the time it would run.
    r.contourRequests = {0, 2, 1};
    f.run(r);
    EXPECT_EQ(f.host.dxfAsked, 1);
    EXPECT_EQ(f.vr.contours, nullptr);
    // Still the two boxes of the earlier runs, the refused one included, so the last run framed
    // nothing.
    EXPECT_EQ(f.host.framedBoxes.size(), 2u);
}

TEST(LayersPanelContours, StyleValuesAreClampedAsStored)
{
    struct Case {
        float typed, stored;
    };
    // Widths are held between 0 and 8. NaN fails every ordered comparison, so it could slip
    // through a plain clamp; it must be stored as 0.
    for (const Case& c : std::vector<Case>{{12, 8}, {3.5f, 3.5f}, {0, 0}, {-2, 0}, {NAN, 0}})
        EXPECT_FLOAT_EQ(contourWidthFromInput(c.typed), c.stored) << c.typed;
    // The opacity is 1 - typed / 100, so 40 gives 0.6. It is held between 0.05 and 1: a
    // transparency of 100 still leaves the lines faintly visible, and -10 gives 1, not 1.1. NaN
    // counts as fully opaque.
    for (const Case& c : std::vector<Case>{{95, 0.05f}, {100, 0.05f}, {0, 1}, {-10, 1}, {40, 0.6f}, {NAN, 1}})
        EXPECT_FLOAT_EQ(contourOpacityFromTransparency(c.typed), c.stored) << c.typed;
}

TEST(LayersPanelTree, ObjectsOnACycleOfParentsAreRootsAndNestingStopsAtSeventeenLevels)
{
    std::vector<ObjectRow> rows;
    auto add = [&](std::uint32_t id, std::uint32_t parent, int children) {
        ObjectRow r;
        r.id = id;
        r.parent = parent;
        r.name = "o" + std::to_string(id);
        r.children = children;
        rows.push_back(r);
    };
    add(1, 0, 0);   // a root
    add(2, 99, 0);  // a parent that names no object: a root
    add(3, 4, 1);   // 3 and 4 name each other: both roots
    add(4, 3, 1);
    add(5, 3, 0);   // hangs below the cycle: listed under 3
    // Walking up from 3 leads to 4 and back to 3, never to a top. If the two were not taken as
    // roots, they and object 5 below them would drop out of the tree.
    std::vector<std::uint32_t> roots = objectRoots(rows);
    // Sorted because the test asks only which objects are roots, not in what order they are found.
    std::sort(roots.begin(), roots.end());
    EXPECT_EQ(roots, (std::vector<std::uint32_t>{1, 2, 3, 4}));

    std::vector<ObjectRow> chain;
    std::set<std::uint32_t> expanded;
    for (std::uint32_t id = 1; id <= 20; ++id) {
        ObjectRow r;
        r.id = id;
        // Each object hangs under the one before it; the first gets parent 0, which means none.
        r.parent = id - 1;
        r.children = id < 20 ? 1 : 0;
        chain.push_back(r);
        expanded.insert(id);
    }
    std::vector<std::pair<std::size_t, int>> listed;
    collectObjectRows(chain, 0, 0, expanded, listed);
    // The chain has 20 objects and all are expanded, so the depth limit alone cuts the list:
    // objects 19 and 20 would be at depths 18 and 19.
    EXPECT_EQ(listed.size(), 18u) << "depths 0 to 17";
    EXPECT_EQ(listed.back().second, 17);
}

TEST(LayersPanelTree, CloudsListAndSortAsTheFilterAndModesSay)
{
    std::vector<LayersCloud> clouds(4);
    const char* names[] = {"Beta", "alpha", "Gamma", "delta"};
    // Two clouds have no scan time. NaN compares false with everything, so a plain less-than would
    // break the strict weak ordering that std::sort requires; they have to be ranked separately.
    const double times[] = {3.0, std::nan(""), 1.0, std::nan("")};
    for (std::size_t i = 0; i < 4; ++i) {
        clouds[i].loaded = true;
        clouds[i].name = names[i];
        clouds[i].scanTime = times[i];
        clouds[i].points = 10 * i;
        clouds[i].edited = i == 3;
    }
    // Mode 0 keeps the list order, 1 sorts by name without regard to case (alpha, Beta, delta,
    // Gamma), 2 by scan time with the undated clouds last, 3 by point count from the largest, and
    // 4 puts edited clouds first. Ties keep their list order, as the two undated clouds in mode 2
    // show.
    struct Case {
        int mode;
        std::vector<int> order;
    } cases[] = {{0, {0, 1, 2, 3}}, {1, {1, 0, 3, 2}}, {2, {2, 0, 1, 3}}, {3, {3, 2, 1, 0}}, {4, {3, 0, 1, 2}}};
    for (const Case& c : cases) {
        std::vector<int> order{0, 1, 2, 3};
        sortCloudIndices(order, clouds, c.mode);
        EXPECT_EQ(order, c.order) << "mode " << c.mode;
    }
    // The filter text matches anywhere in the name, whatever its case: ETA is found in Beta but
    // not in alpha.
    EXPECT_TRUE(cloudListed(clouds[0], true, false, "ETA", 0));
    EXPECT_FALSE(cloudListed(clouds[1], true, false, "eta", 0));
    // In mode 2 the first flag decides: the same cloud is left out with true and listed with
    // false.
    EXPECT_FALSE(cloudListed(clouds[0], true, false, "", 2));
    EXPECT_TRUE(cloudListed(clouds[0], false, false, "", 2));
    EXPECT_FALSE(cloudListed(clouds[0], true, false, "", 3));
}

}  // namespace
}  // namespace zelt::ui

namespace zelt::ui {
namespace {

TEST(LayersPanelBundles, TheNodeLabelCountsItsCloudsAndNamesAtMostTwoOtherLayers)
{
    // ImGui takes the id of a label from the ### part on, so the node keeps its identity, and
    // stays open, while the counts and layer names before it change. A third layer is shortened to
    // three dots.
    const struct {
        std::size_t members;
        int shown;
        std::vector<std::string> others;
        const char* label;
    } cases[] = {
        {1, 1, {}, "Bundle 3  (1 cloud, 1 shown)###lbundle"},
        {4, 2, {"Walls"}, "Bundle 3  (4 clouds, 2 shown)  -- also on Walls###lbundle"},
        {4, 0, {"Walls", "Kerbs"}, "Bundle 3  (4 clouds, 0 shown)  -- also on Walls, Kerbs###lbundle"},
        {5, 5, {"Walls", "Kerbs", "Roof"}, "Bundle 3  (5 clouds, 5 shown)  -- also on Walls, Kerbs, ...###lbundle"},
    };
    for (const auto& c : cases) EXPECT_EQ(bundleNodeLabel(3, c.members, c.shown, c.others), c.label);
}

TEST(LayersPanelBundles, AConnectionsRowGivesItsRmseInTheProjectsUnit)
{
    // The unit changes only the suffix: 0.0123 prints as 0.012 in each case, without conversion.
    // Both kinds of foot read ft, and an unstated unit reads m. Negative values mark a link that
    // was never aligned.
    const struct {
        LengthUnit unit;
        LayersLink link;
        const char* row;
    } cases[] = {
        {LengthUnit::unstated, {1, 2, 0.8, 0.0123}, "North -> South   overlap 80%   RMSE 0.012 m"},
        {LengthUnit::metre, {1, 2, 0.8, 0.0123}, "North -> South   overlap 80%   RMSE 0.012 m"},
        {LengthUnit::foot, {1, 2, 0.8, 0.0123}, "North -> South   overlap 80%   RMSE 0.012 ft"},
        {LengthUnit::usSurveyFoot, {1, 2, 0.36, 0.25}, "North -> South   overlap 36%   RMSE 0.250 ft"},
        {LengthUnit::usSurveyFoot, {1, 2, -1, -1}, "North -> South   linked (not aligned)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(connectionRowText("North", "South", c.link, LengthText{c.unit}), c.row) << c.row;
}

TEST(LayersPanelBundles, ALinkBelongsToTheBundleOfItsFirstCloud)
{
    LayersBundles b;
    b.bundleOf = {{1, 0}, {2, 0}, {3, 1}, {4, 1}};
    const std::vector<LayersLink> links = {{1, 2, 0.5, 0.01}, {3, 4, -1, -1}, {9, 1, 0.2, 0.02}, {2, 1, 0.4, 0.01}};
    // Link 3 counts because its first cloud, 2, is in bundle 0. Link 2 does not, although its
    // second cloud is: its first cloud, 9, is in no bundle.
    EXPECT_EQ(bundleLinkIndices(links, b, 0), (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(bundleLinkIndices(links, b, 1), (std::vector<std::size_t>{1}));
    EXPECT_TRUE(bundleLinkIndices(links, b, 2).empty()) << "an unknown first cloud belongs to no bundle";
}

TEST(LayersPanelBundles, ForgettingABundlesConnectionsTakesOnlyThePairsAskedAboutAndFreesItsClouds)
{
    Fixture f;
    f.host.links = {{100, 101, 0.6, 0.01}, {101, 102, 0.5, 0.02}, {103, 104, 0.7, 0.01}};
    for (LayersCloud& c : f.host.list) c.bundleLinked = true;
    // The question was asked about the first bundle; meanwhile a link of another bundle was added.
    f.panel.linksToForget = {{100, 101}, {101, 102}};
    f.panel.linksToForgetAll = true;
    f.panel.linksToForgetMembers = {100, 101, 102};
    // This link touches cloud 100, a member of the bundle being dissolved, but its pair is not in
    // the list, so it must survive.
    f.host.links.push_back({104, 100, 0.3, 0.03});
    f.panel.forgetLinksNow();
    ASSERT_EQ(f.host.links.size(), 2u);
    EXPECT_EQ(f.host.links[0].cloudA, 103u);
    EXPECT_EQ(f.host.links[1].cloudA, 104u);
    // Clouds 100 to 102 lose their flag as listed members; 103 and 104 keep theirs.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(f.host.list[std::size_t(i)].bundleLinked, i >= 3) << i;
    EXPECT_EQ(f.vr.statusText(), "Bundle dissolved -- its connections forgotten; the clouds stay where they are");
    EXPECT_TRUE(f.panel.linksToForget.empty()) << "asked once";

    // linksToForgetAll is not set again here, so the first call must have reset it; otherwise this
    // would be reported as dissolving a bundle.
    f.panel.linksToForget = {{103, 104}};
    f.panel.forgetLinksNow();
    ASSERT_EQ(f.host.links.size(), 1u);
    EXPECT_TRUE(f.host.list[3].bundleLinked) << "breaking one link leaves the clouds' flags";
    EXPECT_EQ(f.vr.statusText(), "Connection forgotten; the clouds stay where they are");
}

}  // namespace
}  // namespace zelt::ui
