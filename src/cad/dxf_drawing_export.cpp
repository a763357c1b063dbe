/*
 * Writes the drawing and the contours into one DXF and builds the sentence that reports it. The
 * assembled drawing comes first, the contours are appended to the same data, and the placement is
 * applied once to the whole before writing. The summary draws on the writer's own counts, except
 * for dimensions and contours, which are counted here while the data is gathered.
 */
#include "cad/dxf_drawing_export.h"

#include "cad/dxf_contours.h"
#include "cad/dxf_export_data.h"
#include "cad/dxf_placement.h"
#include "cad/dxf_system_note.h"
#include "cad/dxf_writer.h"
#include "scene/vr_shared.h"

#include <algorithm>
#include <utility>

namespace zelt {

DrawingDxfExport exportDrawingDxf(VrShared& shared, const std::string& path, bool includeDimensions,
                                  double dimensionTextHeight, const CoordinateSystem& system,
                                  const std::string& cloudStatesNone)
{
    DrawingDxfExport out;
    std::size_t dimensions = 0;
    DxfExportData data = assembleDrawingDxf(shared, includeDimensions, dimensionTextHeight, &dimensions);
    std::shared_ptr<const ContourLines> contours;
    {
        std::lock_guard lock(shared.contoursMutex);
        // The shared_ptr copy keeps this set alive after the lock is released, even if another set
        // replaces it meanwhile.
        contours = shared.contours;
    }
    const std::size_t polylinesBefore = data.polylines.size();
    if (contours) appendContoursToDxf(*contours, data);
    // The difference counts the contours really appended, not those that were left out as too
    // short or damaged.
    const std::size_t contourCount = data.polylines.size() - polylinesBefore;
    const DxfPlacement placement = makeDxfPlacement(shared);
    data.applyPlacement(placement);
    DxfWrittenCounts written;
    // On failure the result keeps written at false and carries only the error.
    if (!writeDxf(path, data, &out.error, &written)) return out;
    out.written = true;
    // Every kind the file holds is counted, so a drawing of polylines or texts is not reported as "0 lines".
    // The contours are polylines of their own, counted last.
    const std::size_t polylines = written.polylines - std::min(written.polylines, contourCount);
    out.summary = "Exported " + std::to_string(written.lines) + " lines";
    const std::pair<std::size_t, const char*> others[] = {{polylines, " polyline(s)"}, {written.circles, " circle(s) or arc(s)"},
                                                         {written.texts, " text(s)"},   {written.points, " point(s)"},
                                                         {written.faces, " face(s)"},   {written.inserts, " block insert(s)"}};
    for (const auto& [count, what] : others)
        if (count) out.summary += " + " + std::to_string(count) + what;
    if (dimensions) out.summary += " + " + std::to_string(dimensions) + " dimension(s)";
    if (contourCount) out.summary += " + " + std::to_string(contourCount) + " contour(s)";
    if (placement.on && placement.shiftOnly)
        out.summary += ", in survey coordinates (global shift taken off)";
    else if (placement.on)
        out.summary += ", placed for AutoCAD";
    out.systemNote = dxfSystemNote(placement, system, cloudStatesNone);
    return out;
}

}  // namespace zelt
