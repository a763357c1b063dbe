/*
 * Turns a contour set into DXF polylines and can write them out as a file of their own.
 * writeContoursDxf takes a shared_ptr to the set under its mutex, copies the two contour layers
 * under another, and does the rest with neither lock held. appendContoursToDxf only adds to the
 * data it is given, so contours can join a drawing that is already assembled.
 */
#include "cad/dxf_contours.h"

#include "cad/dxf_placement.h"
#include "cad/dxf_system_note.h"
#include "cad/dxf_writer.h"
#include "scene/layer_table.h"
#include "scene/vr_shared.h"

namespace zelt {

void appendContoursToDxf(const ContourLines& contours, DxfExportData& data)
{
    data.polylines.reserve(data.polylines.size() + contours.lines.size());
    const auto& o = contours.origin;
    for (const ContourLine& line : contours.lines) {
        // With a count of zero, points.front() below would have nothing to refer to.
        if (line.count < 2) continue;
        // A damaged set must not make the export read past its points.
        if (std::size_t(line.first) + line.count > contours.points.size()) continue;
        DxfPolyline p;
        p.elevation = double(line.elevation) + o[2];
        p.points.reserve(line.count + (line.closed ? 1 : 0));
        for (std::uint32_t k = 0; k < line.count; ++k) {
            const ContourPoint& c = contours.points[line.first + k];
            // Coordinates are widened to double before the origin is added, so the sum is made in
            // double.
            p.points.emplace_back(double(c.x) + o[0], double(c.y) + o[1], p.elevation);
        }
        if (line.closed) p.points.push_back(p.points.front());
        p.layer = line.major ? "CONTOURS_MAJOR" : "CONTOURS";
        p.major = line.major != 0;
        p.lineType = 0;
        p.dashLength = 0.5f;
        data.polylines.push_back(std::move(p));
    }
}

std::string writeContoursDxf(VrShared& shared, const std::string& path, const CoordinateSystem& system,
                             const std::string& cloudStatesNone)
{
    std::shared_ptr<const ContourLines> set;
    {
        std::lock_guard lock(shared.contoursMutex);
        set = shared.contours;
    }
    if (!set || set->lines.empty()) return "Contours to DXF: make the contours first.";
    DxfExportData data;
    {
        std::lock_guard lock(shared.layersMutex);
        for (const Layer& l : shared.layers)
            if (layerName(l) == "CONTOURS" || layerName(l) == "CONTOURS_MAJOR") data.layers.push_back(l);
    }
    appendContoursToDxf(*set, data);
    const DxfPlacement placement = makeDxfPlacement(shared);
    // Placement comes after the append, so the contours pass through it too.
    data.applyPlacement(placement);
    std::string error;
    if (!writeDxf(path, data, &error)) return "Contours to DXF: " + error;
    return "Contours to DXF: " + std::to_string(data.polylines.size()) + " polylines -> " + path +
           dxfSystemNote(placement, system, cloudStatesNone);
}

}  // namespace zelt
