// Over the 3D view image: the 3D cursor's mark and, when switched on, the statistics box in its upper-left
// corner.
#include "app/panels/floating/tool_windows.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/view/shell.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <imgui.h>
#include "app/common/view_maths.h"
#include "cloud/loaded_octree.h"

#include <cstdio>
#include <mutex>

namespace zelt {

// Paints over the view image in screen pixels, with corner as the image's upper-left: first the
// cursor's ring and ticks, then the statistics box. Without a current cloud neither appears; the
// showStats switch governs the box alone. The box's text comes from statisticsText, which fills
// the caller's buffer afresh on each call. It copies the counts out group by group under their own
// mutexes and formats them after the locks are released, so groups may date from slightly
// different moments.
void ToolWindows::drawStatistics(ImDrawList* dl, ImVec2 corner)
{
    if (!app.cloudList.current) return;
    const int width = app.view.targets().width, height = app.view.targets().height;
    if (app.view.cursorPlaced) {
        const glm::vec3 r = worldToRender(app.view.frame, app.cloudList.current.get(), glm::dvec3(app.view.cursor[0], app.view.cursor[1], app.view.cursor[2]));
        float x = 0, y = 0;
        // The result is relative to the image, hence the added corner. When it fails, only the
        // mark is left out.
        if (renderToScreen(app.view.frame, width, height, r, x, y)) {
            const ImVec2 c(corner.x + x, corner.y + y);
            // An eighth of a turn: i = 1 spans 45 to 90 degrees and is white, as odd arcs are;
            // even ones are red.
            const float step = 3.14159265358979f / 4;
            for (int i = 0; i < 8; ++i) {
                dl->PathArcTo(c, 10, float(i) * step, float(i + 1) * step, 6);
                // Stroking also empties the path, so the next arc starts afresh in its own colour.
                dl->PathStroke(i % 2 == 0 ? IM_COL32(230, 60, 60, 240) : IM_COL32(255, 255, 255, 240), 0, 2);
            }
            const ImU32 tick = IM_COL32(20, 20, 20, 220);
            // Each tick runs from 6 to 16 px off the centre, crossing the ring at 10 and leaving
            // the middle open.
            dl->AddLine(ImVec2(c.x - 16, c.y), ImVec2(c.x - 6, c.y), tick, 1.5f);
            dl->AddLine(ImVec2(c.x + 6, c.y), ImVec2(c.x + 16, c.y), tick, 1.5f);
            dl->AddLine(ImVec2(c.x, c.y - 16), ImVec2(c.x, c.y - 6), tick, 1.5f);
            dl->AddLine(ImVec2(c.x, c.y + 6), ImVec2(c.x, c.y + 16), tick, 1.5f);
        }
    }
    if (!app.document.console.showStats) return;
    char text[512];
    statisticsText(text, sizeof text);
    const ImVec2 p(corner.x + 10, corner.y + 92);
    // Measured before drawing, since the backdrop is sized from the text and must lie beneath it.
    const ImVec2 size = ImGui::CalcTextSize(text);
    dl->AddRectFilled(ImVec2(p.x - 6, p.y - 4), ImVec2(p.x + size.x + 6, p.y + size.y + 4), IM_COL32(15, 17, 21, 150), 4);
    dl->AddText(p, IM_COL32(225, 230, 238, 235), text);
}

void ToolWindows::statisticsText(char* out, std::size_t size)
{
    VrShared& s = app.shared;
    // The view's own point, face and surface selections come with its selection tools; none is made yet.
    const std::size_t selectedPoints = 0, selectedFaces = 0, selectedSurfaces = 0;
    std::size_t points = 0, entities = 0, objects = 0, lines = 0, selectedLines = 0;
    {
        // The order of every drawing edit: the edit mutex, then the state mutex.
        std::lock_guard<std::mutex> edit(s.editMutex);
        std::lock_guard<std::mutex> state(s.stateMutex);
        points = s.drawing.points.size();
        entities = s.drawing.entities.size();
        objects = s.drawing.objects.size();
        lines = s.lines.size();
        selectedLines = s.selectedLines.size();
    }
    std::size_t faces = 0, surfaces = 0, triangles = 0, dimensions = 0;
    {
        // Taken only after the two drawing locks are released, so it adds nothing to their order.
        std::lock_guard<std::mutex> lock(s.facesMutex);
        faces = s.faces.size();
    }
    {
        std::lock_guard<std::mutex> lock(s.surfacesMutex);
        surfaces = s.surfaces.size();
        for (const Surface3d& surface : s.surfaces) triangles += surface.triangles.size();
    }
    {
        std::lock_guard<std::mutex> lock(s.dimensionsMutex);
        dimensions = s.dimensions.size();
    }
    double loaded = 0;
    // Slots without an octree add nothing; 2,500,000 points in total print as "2.50 M".
    for (const CloudSlot& slot : app.cloudList.clouds)
        if (slot.octree) loaded += double(slot.octree->points.size());
    // Text longer than size is cut, still null-terminated.
    std::snprintf(out, size,
                  "Objects    %zu\nPoints     %zu / %zu\nEntities   %zu\nLines      %zu / %zu\nFaces      %zu / %zu\n"
                  "Surfaces   %zu / %zu  (%zu triangles)\nDimensions %zu\nCloud      %.2f M points loaded",
                  objects, selectedPoints, points, entities, selectedLines, lines, selectedFaces, faces,
                  selectedSurfaces, surfaces, triangles, dimensions, loaded / 1e6);
}

}  // namespace zelt
