// The project state hash: what a save stores, folded into one 64-bit value, so that the quit and open flows can
// tell whether anything changed since the last save or load.
#include "app/app.h"
#include "app/clouds/full_detail/part.h"
#include "app/clouds/list.h"
#include "app/project/flow.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "scene/vr_shared.h"
#include "render/view_display.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace zelt {
namespace {

// FNV-1a steps over whole 64-bit values, texts reduced to their own FNV-1a first.
struct StateHash {
    std::uint64_t h = 0x14650fb0739d0383ull;
    void add(std::uint64_t v) { h = (h ^ v) * 1099511628211ull; }
    void addInt(std::int64_t v) { add(static_cast<std::uint64_t>(v)); }
    void addText(const std::string& text)
    {
        std::uint64_t t = 14695981039346656037ull;
        for (unsigned char c : text) t = (t ^ c) * 1099511628211ull;
        add(t);
    }
    // Metres enter as millimetres unless a finer scale is given.
    void addReal(double r, double scale = 1000.0) { addInt(std::llround(r * scale)); }
};

}  // namespace

std::uint64_t ProjectFlow::projectStateHash(bool withClouds) const
{
    VrShared& s = app.shared;
    StateHash h;
    {
        std::lock_guard lock(s.stateMutex);
        h.add(s.drawingGeneration);
        // The names and code new Points get travel with the project.
        const draw::Drawing& d = s.drawing;
        h.addInt(d.drawPtNo);
        h.addText(std::string(d.drawPtPrefix, strnlen(d.drawPtPrefix, sizeof d.drawPtPrefix)));
        h.addText(std::string(d.drawPtCode, strnlen(d.drawPtCode, sizeof d.drawPtCode)));
    }
    {
        std::lock_guard lock(s.dimensionsMutex);
        h.add(s.dimensionRevision);
    }
    {
        std::lock_guard lock(s.layersMutex);
        h.add(s.layerRevision);
    }
    h.add(s.facesRevision.load());
    h.add(s.surfacesRevision.load());
    h.add(std::uint64_t(app.document.picture.contourStyleRevision()));  // a surface's contour look is saved with it
    h.add(s.bookmarksRevision.load());
    std::int32_t activePlane;
    {
        std::lock_guard lock(s.workPlanesMutex);
        activePlane = s.activePlane;
    }
    h.addInt(activePlane + 1);
    h.add(projectLoadCount);
    h.add(app.fullDetail.journalGeneration);
    h.add(s.contoursGeneration.load());
    // Drafting settings saved with the project: changing one alone is work the quit question must not lose.
    h.addReal(s.ltScale.load(), 1e6);
    h.addReal(s.sectionStep.load(), 1e6);
    h.add(s.acSyncOn.load());
    for (const std::atomic<double>* v : {&s.acBaseX, &s.acBaseY, &s.acBaseZ, &s.acInsX, &s.acInsY, &s.acInsZ})
        h.addReal(v->load());
    h.addReal(s.acRotDeg.load(), 1e6);
    h.addReal(s.acScale.load(), 1e6);

    {
        std::lock_guard lock(s.controlPointsMutex);
        h.add(s.controlPoints.size());
        for (const ControlPoint& p : s.controlPoints) {
            h.addText(p.name);
            h.addReal(p.known.x), h.addReal(p.known.y), h.addReal(p.known.z);
            h.add((p.used ? 2u : 0u) | (p.hasKnown ? 1u : 0u));
            h.add(p.picks.size());
            for (const ControlPointPick& pick : p.picks) {
                h.addText(pick.cloudKey);
                h.addReal(pick.position.x), h.addReal(pick.position.y), h.addReal(pick.position.z);
            }
        }
    }
    {
        // A saved plane's frame holds its axes and then its origin, column by column; the normal is the third.
        std::lock_guard lock(s.workPlanesMutex);
        h.add(s.workPlanes.size());
        for (const WorkPlane& w : s.workPlanes) {
            for (int i = 12; i < 15; ++i) h.addReal(w.frame[std::size_t(i)]);
            for (int i = 8; i < 11; ++i) h.addReal(w.frame[std::size_t(i)], 1e6);
            h.addText(w.name);
            h.add(w.slabOn ? 1 : 0);
            h.addReal(w.slabOffset);
            h.addReal(w.slabThick);
        }
    }

    if (!withClouds) return h.h;
    const CloudList& list = app.cloudList;
    h.add(list.clouds.size());
    for (std::size_t i = 0; i < list.clouds.size(); ++i) {
        const CloudSlot& c = list.clouds[i];
        const bool selected = int(i) == list.selectedCloud;
        h.addText(c.sourcePath);
        h.addInt(c.layer + 1);
        h.add(c.pivots.size());
        h.addInt(c.activePivot + 1);
        for (const NamedPivot& p : c.pivots) {
            h.addText(p.name);
            h.addReal(p.x), h.addReal(p.y), h.addReal(p.z);
        }
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 3; ++row) h.addReal(c.pose[std::size_t(4 * col + row)], 1e6);
        for (double v : c.shift) h.addReal(v);
        h.add(unsavedEditsText(int(i)) ? 1 : 0);
        h.add((selected ? app.document.picture.cloudDisplay().shown : c.style.visible) ? 1 : 0);
    }
    return h.h;
}

bool ProjectFlow::unsavedEditsText(int index, std::string* words) const
{
    if (words) words->clear();
    const CloudList& list = app.cloudList;
    if (index < 0 || std::size_t(index) >= list.clouds.size() || !list.clouds[std::size_t(index)].octree) return false;
    const CloudSlot& slot = list.clouds[std::size_t(index)];
    // The current cloud's edits are the view's own; another cloud's were put aside under its id.
    PointEditStore& store = app.document.pointEdits;
    const PointEditHistory* h = slot.octree == app.cloudList.current ? &store.current : store.findStash(slot.id);
    if (!h) return false;
    // What the next save writes into the stored points. Crops are left out: every save stores them, so a cloud
    // saved with crops would read as edited for ever.
    std::string text;
    if (!h->deleteIndices.empty() || h->resampled || !h->resampleBatchSizes.empty()) text = "edited points";
    if (h->classesEdited) text += text.empty() ? "classification" : ", classification";
    if (words) *words = text;
    return !text.empty();
}

bool ProjectFlow::anyCloudHasUnsavedEdits() const
{
    for (std::size_t i = 0; i < app.cloudList.clouds.size(); ++i)
        if (unsavedEditsText(int(i))) return true;
    return false;
}

}  // namespace zelt
