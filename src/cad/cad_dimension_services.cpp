// The context's dimension services: appending and editing the shared list as undo steps, previews.
#include <atomic>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

namespace zelt {

std::uint64_t nextDimensionSerial()
{
    static std::atomic<std::uint64_t> counter{0};
    return counter.fetch_add(1) + 1;
}

namespace {

// Appends under one lock with the before state copied in the same lock, so an edit landing in between
// cannot become part of this step.
void appendRecords(CadCtx& ctx, const std::vector<Dimension>& records)
{
    if (!ctx.shared || records.empty()) return;
    VrShared& vr = *ctx.shared;
    std::vector<Dimension> before, after;
    std::uint64_t lastSerial = 0;
    {
        std::lock_guard lock(vr.dimensionsMutex);
        before = vr.dimensions;
        for (Dimension r : records) {
            r.serial = nextDimensionSerial();
            lastSerial = r.serial;
            vr.dimensions.push_back(std::move(r));
        }
        ++vr.dimensionRevision;
        after = vr.dimensions;
    }
    vr.editCounter.fetch_add(1);
    if (ctx.console) ctx.console->lastDimensionSerial = lastSerial;
    if (ctx.history) {
        UndoStep s;
        s.kind = UndoDimensions;
        s.dimensionsBefore = std::move(before);
        s.dimensionsAfter = std::move(after);
        ctx.history->pushUndo(std::move(s));
    }
}

}  // namespace

void CadCtx::addDimension(const Dimension& record)
{
    appendRecords(*this, {record});
    DimGeometry g;
    if (record.buildGeometry(g)) log("Dimension text = " + record.formatText(g.value, dimStyle(), 0));
}

void CadCtx::addDimensions(const std::vector<Dimension>& records) { appendRecords(*this, records); }

void CadCtx::editDimensions(const std::function<void(std::vector<Dimension>&)>& fn)
{
    if (!shared) return;
    std::vector<Dimension> before, after;
    {
        std::lock_guard lock(shared->dimensionsMutex);
        before = shared->dimensions;
        fn(shared->dimensions);
        ++shared->dimensionRevision;
        after = shared->dimensions;
    }
    shared->editCounter.fetch_add(1);
    if (history) {
        UndoStep s;
        s.kind = UndoDimensions;
        s.dimensionsBefore = std::move(before);
        s.dimensionsAfter = std::move(after);
        history->pushUndo(std::move(s));
    }
}

void CadCtx::previewDimension(const Dimension& record, CadPreview& preview)
{
    DimGeometry g;
    if (!record.buildGeometry(g)) return;
    for (const DimSegment& s : g.segments) preview.segments.emplace_back(s.a, s.b);
    preview.readout = record.formatText(g.value, dimStyle(), 0);
}

DimStyle CadCtx::dimStyle()
{
    if (!shared) return {};
    std::lock_guard lock(shared->dimensionsMutex);
    return shared->dimStyle;
}

int CadCtx::lastDimensionIndex()
{
    if (!shared || !console || console->lastDimensionSerial == 0) return -1;
    std::lock_guard lock(shared->dimensionsMutex);
    for (std::size_t i = 0; i < shared->dimensions.size(); ++i)
        if (shared->dimensions[i].serial == console->lastDimensionSerial) return int(i);
    return -1;
}

}  // namespace zelt
