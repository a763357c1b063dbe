/*
 * Checks the shared VR record: its setting table and defaults, checked writes, locks, status text
 * under two writers, and what it derives from the drawing. The drawing tests compare a cached list
 * or a sliced snapshot with a result worked out afresh from vr.drawing. Edits go through
 * editDrawing, called without a lock held, while the derived lists are read under stateMutex.
 * Where a test replaces the drawing through a Locked call, it takes editMutex first and stateMutex
 * second.
 */
#include "scene/vr_settings_table.h"
#include "scene/drawing_delta.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <vector>
#include <mutex>
#include <memory>
#include <functional>

#include <charconv>
#include <cstring>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

namespace {

// The spellings are those of the golden lines, so changing one here breaks the comparison. A type
// outside the six cases gives "?", which shows up as a mismatch there.
std::string typeName(zelt::VrSettingType t)
{
    switch (t) {
    case zelt::VrSettingType::F32: return "F32";
    case zelt::VrSettingType::F64: return "F64";
    case zelt::VrSettingType::I32: return "I32";
    case zelt::VrSettingType::Flag: return "FLAG";
    case zelt::VrSettingType::Rgb: return "RGB";
    case zelt::VrSettingType::F32x4: return "F32X4";
    }
    return "?";
}

std::string number(double v)
{
    // Without a format, to_chars writes the shortest text that reads back as the same double,
    // whatever the locale: 2.5 gives "2.5" and 1 gives "1". The longest such text is 24
    // characters, so 40 are enough and the error code needs no check.
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

TEST(VrSettings, EveryKeyTypeAndDefaultIsPinned)
{
    std::ifstream in(zelt::test::sourceDir() / "tests/scene/data/vr_settings_golden.txt");
    ASSERT_TRUE(in);
    std::vector<std::string> golden;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) golden.push_back(line);
    const auto& table = zelt::vrSettingTable();
    // Stops the test before the loop, which uses one index for both lists. Rows are matched by
    // position, so the order of the table is pinned along with its contents.
    ASSERT_EQ(table.size(), golden.size());
    zelt::VrShared vr;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& row = table[i];
        std::string text = std::string(row.key) + " " + typeName(row.type);
        // Room for four values, as the widest type has; row.count must not exceed that.
        double live[4];
        row.get(vr, live);
        for (int k = 0; k < row.count; ++k) {
            text += " " + number(row.defaults[std::size_t(k)]);
            EXPECT_EQ(live[k], row.defaults[std::size_t(k)]) << row.key << ": a new record holds its default";
        }
        EXPECT_EQ(text, golden[i]);
    }
}

TEST(VrSettings, OutsideValuesAreCheckedBeforeTheyAreStored)
{
    zelt::VrShared vr;
    std::string error;
    struct Case {
        const char* key;
        std::vector<double> values;
        bool ok;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The pairs sit around the limits. 0xFFFFFF is 16777215, the largest colour taken, and
    // 16777216 is one too many. 1e300 is finite but beyond a 32-bit float, so pointSize refuses it
    // while acScale keeps it. 1e12 does not fit a 32-bit integer. ctrlHudTilt needs all four of
    // its values, so two are refused.
    const Case cases[] = {
        {"pointSize", {2.5}, true},          {"pointSize", {nan}, false},       {"pointSize", {inf}, false},
        {"pointSize", {1e300}, false},       {"lineGlow", {0}, true},           {"lineGlow", {2}, false},
        {"bgColor", {0xFFFFFF}, true},       {"bgColor", {16777216}, false},    {"bgColor", {-1}, false},
        {"msaaSamples", {1e12}, false},      {"msaaSamples", {8}, true},        {"noSuchKey", {1}, false},
        {"ctrlHudTilt", {1, 2, 3, 4}, true}, {"ctrlHudTilt", {1, 2}, false},    {"acScale", {1e300}, true},
    };
    for (const Case& c : cases) {
        // Both arrays start at zero, so slots that a setting does not fill, and the whole array
        // for an unknown key, compare equal below.
        double before[4] = {};
        zelt::readVrSetting(vr, c.key, before);
        const bool ok = zelt::writeVrSetting(vr, c.key, c.values.data(), c.values.size(), &error);
        EXPECT_EQ(ok, c.ok) << c.key;
        double after[4] = {};
        if (zelt::readVrSetting(vr, c.key, after) && ok) {
            // Exact equality holds because the accepted values survive their storage type: 2.5,
            // for instance, has an exact float form.
            EXPECT_EQ(after[0], c.values[0]) << c.key;
        } else if (!ok) {
            EXPECT_EQ(std::memcmp(before, after, sizeof before), 0) << c.key << ": a refusal changes nothing";
            // The message must name the key, so that whoever sent the value can tell which setting
            // was refused.
            EXPECT_NE(error.find(c.key), std::string::npos) << error;
        }
    }
}

TEST(VrShared, ANewRecord)
{
    zelt::VrShared vr;
    auto layers = vr.copyLayers();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0].name, "0");
    EXPECT_TRUE(layers[0].visible);
    EXPECT_FALSE(layers[0].locked);
    EXPECT_EQ(vr.activeLayer.load(), 0);
    EXPECT_FALSE(vr.isLayerLocked("0"));
    EXPECT_FALSE(vr.isLayerLocked(""));
    // An id that no object carries gives an empty message, the same answer as for an object that
    // is not locked.
    EXPECT_EQ(vr.lockedObjectMessage(12345), "");
    // The three flags are joined bitwise, so the result is 0 only if none of them is set.
    EXPECT_EQ(vr.vrRunning.load() | vr.vrEnded.load() | vr.vrStopRequested.load(), 0);
    EXPECT_EQ(vr.buttonTap[7].load(), 4);
    EXPECT_EQ(vr.buttonHold[8].load(), 18);
    EXPECT_EQ(vr.buttonTap[11].load(), 10);
    EXPECT_EQ(vr.gradientPresets.at(0).name, "Custom");
    EXPECT_EQ(vr.skyStops.size(), 3u);
}

TEST(VrShared, LockedLayersAndObjects)
{
    zelt::VrShared vr;
    {
        std::lock_guard lock(vr.layersMutex);
        zelt::Layer l;
        zelt::draw::setFixedText(l.name, "WALLS");
        l.locked = 1;
        l.visible = 0;
        vr.layers.push_back(l);
    }
    auto layers = vr.copyLayers();
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_FALSE(layers[1].visible);
    EXPECT_TRUE(layers[1].locked);
    std::uint32_t obj = 0;
    // The object gets no lock of its own, only the locked layer WALLS, so the message below can
    // come from the layer alone.
    vr.editDrawing([&](zelt::draw::Drawing& d) {
        zelt::draw::Object o;
        o.id = d.takeId();
        zelt::draw::setFixedText(o.nm, "Door");
        zelt::draw::setFixedText(o.li, "WALLS");
        d.addObjectRecord(o);
        obj = o.id;
        // An object holds at least one member (empty ones are tidied away by the object repair).
        const std::uint32_t line = d.addLine(d.createPoint({0, 0, 0}), d.createPoint({1, 0, 0}));
        // Membership is written on the members: the line and both its end points carry the
        // object's id in ob.
        d.findEntity(line)->ob = obj;
        for (std::uint32_t p : d.findEntity(line)->pts) d.findPoint(p)->ob = obj;
        return true;
    });
    EXPECT_EQ(vr.lockedObjectMessage(obj), "WALLS");
    bool changed = false;
    vr.setObjectLocked(obj, false, &changed);
    EXPECT_TRUE(changed);
    {
        std::lock_guard lock(vr.stateMutex);
        EXPECT_TRUE(vr.drawing.findObject(obj)->f & zelt::draw::kObjectLocked);
    }
    // changed is still true from the call before, so this also shows that the call writes false
    // for an unknown id instead of leaving the variable alone.
    vr.setObjectLocked(999999, false, &changed);
    EXPECT_FALSE(changed);
}

TEST(VrShared, StatusFromTwoThreadsStaysWhole)
{
    zelt::VrShared vr;
    // A thousand equal characters each, so a read that caught a half-finished write would show a
    // mix of letters or a wrong length.
    const std::string a(1000, 'a'), b(1000, 'b');
    std::thread t1([&] {
        for (int i = 0; i < 2000; ++i) vr.setStatus(a);
    });
    std::thread t2([&] {
        for (int i = 0; i < 2000; ++i) vr.setStatus(b);
    });
    for (int i = 0; i < 2000; ++i) {
        std::string s = vr.statusText();
        // Empty is allowed because the reader may get there before either thread has set anything.
        ASSERT_TRUE(s.empty() || s == a || s == b);
    }
    t1.join();
    t2.join();
}

TEST(VrShared, UsedPointsAreCachedUntilTheDrawingChanges)
{
    zelt::VrShared vr;
    vr.editDrawing([](zelt::draw::Drawing& d) {
        d.addLine(d.createPoint({0, 0, 0}), d.createPoint({1, 0, 0}));
        return true;
    });
    std::lock_guard lock(vr.stateMutex);
    // The address is kept, not a copy: getting the same object back with nothing changed in
    // between is the sign of a cached answer.
    const auto* first = &vr.refreshUsedPoints();
    EXPECT_EQ(first->size(), 2u);
    EXPECT_EQ(&vr.refreshUsedPoints(), first);
    // After a publication the key is compared instead of the address, since a rebuilt list may
    // well live in the same object. Publishing alone changes the key, even with no record touched.
    const auto before = vr.usedPointCacheKeys[0];
    vr.publishDrawing();
    vr.refreshUsedPoints();
    EXPECT_NE(vr.usedPointCacheKeys[0], before);
}

// The places of the drawing's standalone Points (or of its noted entities) a walk over every record finds.
std::vector<std::uint32_t> walkedPlaces(const zelt::draw::Drawing& d, bool points)
{
    // Places are collected in ascending order, and the comparisons below are of whole vectors, so
    // the lists under test must keep that order too.
    std::vector<std::uint32_t> out;
    if (points) {
        for (std::size_t i = 0; i < d.points.size(); ++i)
            if (d.points[i].f & zelt::draw::kPointStandalone) out.push_back(std::uint32_t(i));
    } else {
        for (std::size_t i = 0; i < d.entities.size(); ++i) {
            const auto k = d.entities[i].k;
            if (k == zelt::draw::KindText || k == zelt::draw::KindMText || k == zelt::draw::KindLeader)
                out.push_back(std::uint32_t(i));
        }
    }
    return out;
}

// The view's per-frame marks and notes look only at the records these lists name: after every kind of change
// they name exactly the standalone Points and the noted entities a walk of the whole drawing finds.
TEST(VrShared, TheStandalonePointsAndNotedEntitiesListedFollowEveryChangeOfTheDrawing)
{
    using zelt::draw::Drawing;
    zelt::VrShared vr;
    // Reads vr.drawing itself, not a snapshot, so it has to be called with stateMutex held.
    auto walked = [&](bool points) { return walkedPlaces(vr.drawing, points); };
    auto standalone = [](Drawing& d, double x) {
        d.createPoint({x, 5, 0}, nullptr, nullptr, zelt::draw::kPointStandalone);
    };
    // Filled by the second change and put back by the fourth, so the changes only work in the
    // order listed.
    std::shared_ptr<const Drawing> kept;
    struct Change {
        const char* what;
        std::function<void()> make;
        // Totals expected once the change is made, not differences: deleting one of two standalone
        // Points leaves 1, and the text stays at 1.
        std::size_t points, notes;
    };
    const Change changes[] = {
        {"a line", [&] { vr.editDrawing([](Drawing& d) { return d.addLine(d.createPoint({0, 0, 0}), d.createPoint({1, 0, 0})) != 0; }); }, 0, 0},
        {"two standalone Points and a text", [&] {
             kept = vr.snapshotDrawing();
             vr.editDrawing([&](Drawing& d) {
                 standalone(d, 0);
                 standalone(d, 1);
                 return d.addText(zelt::draw::KindText, d.createPoint({2, 2, 0}), "A", 1.0, 0.0, {0, 0, 1}, 0, 0.0) != 0;
             });
         }, 2, 1},
        {"the first Point deleted", [&] {
             vr.editDrawing([](Drawing& d) {
                 for (const auto& p : d.points)
                     if (p.f & zelt::draw::kPointStandalone) {
                         // Erasing alters the very list being looped over, so the lambda returns
                         // at once and does not touch the iterator again.
                         d.eraseIds({p.id});
                         return true;
                     }
                 return false;
             });
         }, 1, 1},
        {"the drawing put back as it was before them", [&] { vr.replaceDrawing(kept); }, 0, 0},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        change.make();
        // The lock comes after make, which does its own editing without it, and then covers the
        // walk and the lists so that both see one drawing.
        std::lock_guard lock(vr.stateMutex);
        EXPECT_EQ(vr.standalonePointIndices(), walked(true));
        EXPECT_EQ(vr.noteEntityIndices(), walked(false));
        // Fixed numbers beside the comparison, so that a walk and a list that were both wrongly
        // empty would not pass.
        EXPECT_EQ(vr.standalonePointIndices().size(), change.points);
        EXPECT_EQ(vr.noteEntityIndices().size(), change.notes);
    }
}

// A publication that replaced one run of records moves the lists of places through that run: they stay what a walk of
// the whole drawing finds, and are walked again only where a publication made every record anew (or one dropped
// points it had given out).
TEST(VrShared, TheStandalonePointsAndNotedEntitiesListedFollowThePublicationsRuns)
{
    using zelt::draw::Drawing;
    zelt::VrShared vr;
    auto walked = [&](bool points) { return walkedPlaces(vr.drawing, points); };
    auto text = [](Drawing& d, double x) {
        d.addText(zelt::draw::KindText, d.createPoint({x, 2, 0}), "A", 1.0, 0.0, {0, 0, 1}, 0, 0.0);
    };
    auto standalone = [](Drawing& d, double x) {
        d.createPoint({x, 5, 0}, nullptr, nullptr, zelt::draw::kPointStandalone);
    };
    auto line = [](Drawing& d, double x) { d.addLine(d.createPoint({x, 0, 0}), d.createPoint({x + 1, 0, 0})); };
    // Setting fl on the new circle turns it into a filled outline, which feeds the third list, the
    // one the test before this does not cover.
    auto filled = [](Drawing& d, double x) { d.findEntity(d.addCircle(d.createPoint({x, 8, 0}), 0.4, {0, 0, 1}))->fl = 1; };
    vr.editDrawing([&](Drawing& d) {
        for (int i = 0; i < 6; ++i) {
            line(d, i);
            text(d, i);
            filled(d, i);
            standalone(d, i);
        }
        return true;
    });
    const std::shared_ptr<const Drawing> first = vr.snapshotDrawing();
    // Asks for each list once so that it exists before the steps begin. Otherwise the first step
    // would need a walk that has nothing to do with its edit.
    auto look = [&] {
        std::lock_guard lock(vr.stateMutex);
        vr.standalonePointIndices();
        vr.noteEntityIndices();
        vr.filledOutlineIndices();
    };
    look();
    struct Step {
        const char* what;
        std::function<void()> make;
        // True when the lists must be carried along without a new walk, false when a walk is
        // expected.
        bool followed;
    };
    // Each edit keeps the drawing it found, as its undo step does: the publication finds what changed against it.
    std::shared_ptr<const Drawing> before;
    auto edit = [&](const std::function<void(Drawing&)>& change) {
        // The comma runs the change and then returns true, so every such edit counts as one. The
        // last argument receives the drawing as it was before.
        vr.editDrawing([&](Drawing& d) { return change(d), true; }, &before);
    };
    const Step steps[] = {
        {"a line at the end", [&] { edit([&](Drawing& d) { line(d, 10); }); }, true},
        {"a text, a standalone Point and a filled circle", [&] { edit([&](Drawing& d) { text(d, 11), standalone(d, 11), filled(d, 11); }); }, true},
        {"two publications between looks", [&] {
             edit([&](Drawing& d) { text(d, 12); });
             edit([&](Drawing& d) { standalone(d, 12), line(d, 12); });
         }, true},
        {"a text among the others taken away, its point with it", [&] {
             // Each opening round adds a line, a text and a circle, so entities 0 to 2 belong to
             // the first round and entity 4 is the second round's text. Its point goes too, which
             // is why a walk is expected.
             edit([&](Drawing& d) { d.removeEntities({d.entities[4].id}); });
         }, false},
        {"its undo, a known change", [&] {
             std::lock_guard editLock(vr.editMutex);
             std::lock_guard stateLock(vr.stateMutex);
             // before still holds the drawing from ahead of the removal, so this step must come
             // right after that one. The difference is worked out while vr.drawing is still the
             // old state, then passed along so that the lists can follow it.
             const auto change = zelt::draw::DrawingDelta::between(vr.drawing, *before);
             vr.replaceDrawingLocked(before, &change);
         }, true},
        {"a made drawing appended", [&] {
             std::lock_guard editLock(vr.editMutex);
             std::lock_guard stateLock(vr.stateMutex);
             // The additions are made on a private copy. vr.drawing stays as it was until the copy
             // and its difference are put in together.
             Drawing whole = vr.drawing;
             for (int i = 20; i < 24; ++i) text(whole, i), standalone(whole, i), line(whole, i), filled(whole, i);
             const auto change = zelt::draw::DrawingDelta::between(vr.drawing, whole);
             vr.putMadeDrawingLocked(nullptr, whole, change);
         }, true},
        {"put back as first drawn", [&] {
             before = vr.snapshotDrawing();
             vr.replaceDrawing(first);
         }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // The counter is read before the step, and compared only after all three lists have been
        // asked for, so a walk made on request is counted too.
        const std::uint64_t walks = vr.placeListWalks;
        step.make();
        std::lock_guard lock(vr.stateMutex);
        EXPECT_EQ(vr.standalonePointIndices(), walked(true));
        EXPECT_EQ(vr.noteEntityIndices(), walked(false));
        std::vector<std::uint32_t> filled;
        for (std::size_t i = 0; i < vr.drawing.entities.size(); ++i)
            if (Drawing::isFilledOutline(vr.drawing.entities[i])) filled.push_back(std::uint32_t(i));
        EXPECT_EQ(vr.filledOutlineIndices(), filled);
        // Checked both ways: a needless walk fails a followed step, and a missing walk fails the
        // removal.
        EXPECT_EQ(vr.placeListWalks == walks, step.followed);
    }
}

}  // namespace

namespace {

// A snapshot copied a few records at a time is the drawing as it stands once at hand, the one snapshotDrawing then
// hands out; an edit between two slices starts the copy again from the edited drawing.
TEST(VrShared, ASnapshotCopiedInSlicesIsTheDrawingAndAnEditBetweenSlicesStartsItAgain)
{
    using zelt::draw::Drawing;
    for (const bool editBetween : {false, true}) {
        SCOPED_TRACE(editBetween ? "a line drawn between two slices" : "nothing changed");
        zelt::VrShared vr;
        vr.editDrawing([](Drawing& d) {
            std::vector<std::uint32_t> lines;
            // Six lines with two points each make 12 points and 6 entities, the 18 records that
            // the slices are counted by.
            for (int i = 0; i < 6; ++i) lines.push_back(d.addLine(d.createPoint({double(i), 0, 0}), d.createPoint({i + 0.5, 1, 0})));
            return d.createObject(lines, {}, "Six", {0, 0, 0}) != 0;
        });
        int calls = 0;
        bool ready = false;
        // The cap of 100 calls ends the loop should the copy never become ready; the checks after
        // it then report the failure.
        while (!ready && calls < 100) {
            {
                // The lock is held for one slice at a time, which leaves a gap in which the edit
                // below can run.
                std::lock_guard lock(vr.stateMutex);
                ready = vr.snapshotDrawingInSlicesLocked(5);
            }
            if (++calls == 2 && editBetween)
                vr.editDrawing([](Drawing& d) { return d.addLine(d.createPoint({9, 9, 0}), d.createPoint({9, 8, 0})) != 0; });
        }
        // 18 records in fives take four slices: 5, 5, 5 and 3. The edit after the second slice
        // throws those two away and adds three records, so 21 are copied from the start and more
        // calls are needed; the check asks for at least 5.
        EXPECT_GE(calls, editBetween ? 5 : 4) << "18 records five at a time";
        std::lock_guard lock(vr.stateMutex);
        const std::shared_ptr<const Drawing> snapshot = vr.snapshotDrawingLocked();
        // First that the pointer is the record's own current snapshot, then, by an empty
        // difference, that its contents equal the live drawing.
        ASSERT_TRUE(vr.isSnapshotLocked(snapshot.get()));
        EXPECT_TRUE(zelt::draw::DrawingDelta::between(*snapshot, vr.drawing).empty());
        EXPECT_EQ(snapshot->entities.size(), editBetween ? 7u : 6u);
        EXPECT_EQ(snapshot->objectIndex.size(), 1u);
        EXPECT_TRUE(snapshot->check());
    }
}

}  // namespace
