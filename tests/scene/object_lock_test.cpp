#include "scene/object_lock.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

namespace {

std::uint32_t objectOnLayer(zelt::VrShared& vr, const char* layer)
{
    std::uint32_t obj = 0;
    vr.editDrawing([&](zelt::draw::Drawing& d) {
        zelt::draw::Object o;
        o.id = obj = d.takeId();
        zelt::draw::setFixedText(o.li, layer);
        d.addObjectRecord(o);
        const std::uint32_t line = d.addLine(d.createPoint({0, 0, 0}), d.createPoint({1, 0, 0}), layer);
        d.findEntity(line)->ob = obj;
        for (std::uint32_t p : d.findEntity(line)->pts) d.findPoint(p)->ob = obj;
        return true;
    });
    return obj;
}

bool locked(zelt::VrShared& vr, std::uint32_t obj)
{
    std::lock_guard lock(vr.stateMutex);
    return vr.drawing.findObject(obj)->f & zelt::draw::kObjectLocked;
}

TEST(ObjectLock, LocksWithOneUndoStepAndRefusesOnALockedLayer)
{
    zelt::VrShared vr;
    zelt::UndoHistory history;
    const std::uint32_t obj = objectOnLayer(vr, "0");
    EXPECT_TRUE(zelt::toggleObjectLock(vr, history, obj, false));
    EXPECT_TRUE(locked(vr, obj));
    ASSERT_EQ(history.undoStack.size(), 1u);
    history.undo([&](const zelt::UndoStep& s, bool undo) { zelt::applyUndoStep(vr, history, s, undo); });
    EXPECT_FALSE(locked(vr, obj)) << "Ctrl+Z unlocks it again";

    {
        std::lock_guard lock(vr.layersMutex);
        vr.layers[0].locked = 1;
    }
    EXPECT_FALSE(zelt::toggleObjectLock(vr, history, obj, false));
    EXPECT_EQ(vr.statusText(), "That object is on the locked layer '0' -- unlock the layer to change it");
    EXPECT_FALSE(locked(vr, obj));
    EXPECT_FALSE(zelt::toggleObjectLock(vr, history, 999999, false)) << "an unknown id changes nothing";
}

TEST(ObjectSnaps, OffRemembersAndOnBringsBackExactlyThose)
{
    zelt::VrShared vr;
    zelt::ObjectSnapSwitches snaps;
    snaps.on[0] = snaps.on[1] = 1;  // END and MID
    zelt::toggleObjectSnaps(snaps, vr);
    EXPECT_EQ(vr.statusText(), "Object snaps OFF");
    for (auto on : snaps.on) EXPECT_EQ(on, 0);
    snaps.on[5] = 1;  // switched on by hand meanwhile: replaced by the saved state
    zelt::toggleObjectSnaps(snaps, vr);
    EXPECT_EQ(vr.statusText(), "Object snaps ON");
    for (int i = 0; i < zelt::kObjectSnapCount; ++i) EXPECT_EQ(snaps.on[std::size_t(i)], i < 2 ? 1 : 0) << i;
    EXPECT_STREQ(zelt::objectSnapTable()[15].code, "PAR");
    EXPECT_STREQ(zelt::objectSnapTable()[10].key, "F12");
}

}  // namespace
