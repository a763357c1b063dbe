/*
 * Fills a caller's scene with values picked to be hard to write and read back, such as quotes,
 * brackets, control characters and numbers with long or extreme decimal forms. The drawing comes
 * first, because a dimension, a face and the surface further down refer to the object created in
 * it. Everything is written straight into the scene, without an edit transaction, so the closing
 * calls have to bring the drawing's index, point layers and published data up to date.
 */
#pragma once
// A scene with something in every store the project document carries.
#include <cstdio>
#include <cstring>

#include "project/project_document.h"
#include "scene/contour_lines.h"
#include "scene/vr_shared.h"

namespace zelt::test {

// Expects a fresh scene: layers, faces and surfaces are assigned, but drawing entities and
// dimensions are added, so a second call would double them. No lock is taken here, so no other
// thread may be using the scene.
inline void fillFullScene(VrShared& vr)
{
    {
        Layer a, b;
        std::strcpy(a.name, "0");
        std::strcpy(b.name, "Walls \"old\" [x]{y}");
        b.r = 10, b.g = 20, b.b = 30, b.locked = 1, b.collapsed = 1;
        vr.layers = {a, b};
    }
    draw::Drawing& d = vr.drawing;
    // Has to match the second layer's name character for character, since entities refer to their
    // layer by name.
    const char* L = "Walls \"old\" [x]{y}";
    // C++ fixes no order for evaluating call arguments, so in addLine(P(..), P(..), L) either
    // point may be created first; only the braced lists run left to right. Don't build
    // expectations on these ids.
    auto P = [&](double x, double y, double z) { return d.createPoint({x, y, z}, L); };
    // One third has no finite decimal form, so it comes back equal only if enough digits are
    // written; 2e-9 and 1e20 stretch the exponent both ways.
    d.addLine(P(0, 0, 0), P(1.0 / 3.0, 2e-9, 1e20), L);
    d.addCircle(P(5, 5, 0), 2.5, {0, 0, 1}, "0");
    d.addCircle3P(P(0, 1, 0), P(1, 0, 0), P(0, -1, 0), L);
    d.addArc(P(10, 0, 0), P(11, 1, 0), P(12, 0, 0), L);
    d.addSpline({P(0, 0, 1), P(1, 2, 1), P(2, 0, 1)}, false, L);
    std::uint32_t pl = d.addPolyline({P(0, 0, 2), P(1, 0, 2), P(1, 1, 2)}, true, L);
    d.addEllipse(P(20, 0, 0), P(23, 0, 0), 0.5, {0, 0, 1}, 0.25, 3.0, L);
    // The quote, backslash, newline and control character all need escaping in JSON. The space
    // after \x01 also ends the hex escape, which would otherwise swallow any hex digits that
    // follow.
    d.addText(draw::KindText, P(30, 0, 0), "Hello \"w\" \\ [a]{b}\n\x01 line", 0.5, 12.5, {0, 0, 1}, 4, 0, L);
    d.addText(draw::KindMText, P(31, 0, 0), "Multi\ntext é", 0.3, 0, {0, 0, 1}, 0, 5.0, L);
    d.addLeader({P(40, 0, 0), P(41, 1, 0)}, "note", 0.2, {0, 0, 1}, L);
    d.addConstructionLine(draw::KindXLine, P(50, 0, 0), P(51, 1, 0), L);
    d.addConstructionLine(draw::KindRay, P(52, 0, 0), P(53, 1, 0), L);
    if (draw::Entity* e = d.findEntity(pl)) {
        e->fl = 1, e->hp = 2, e->hs = 0.1f, e->ha = 30.0f, e->ds = 1, e->dl = 0.3f;
    }
    std::uint32_t named = P(60, 0, 0);
    if (draw::DrawPoint* p = d.findPoint(named)) {
        p->f |= draw::kPointStandalone;
        std::strcpy(p->nm, "PT\n1");
        std::strcpy(p->cd, "C[1]");
    }
    std::uint32_t circle = d.addCircle(P(70, 0, 0), 1.0, {0, 0, 1}, L);
    std::string err;
    std::uint32_t obj = d.createObject({circle}, {}, "Box {1}", {70, 0, 0}, &err);
    if (draw::Object* o = d.findObject(obj)) {
        o->setAttr("k[1]", "v{2}\"");
        o->rt = {0, 0, 45};
        o->sc = {2, 2, 2};
    }
    d.defineFromObject(obj);
    d.drawPtNo = 7;
    std::strcpy(d.drawPtPrefix, "Q");
    std::strcpy(d.drawPtCode, "TREE");

    for (int k = 0; k < kDimensionKindCount; ++k) {
        Dimension dim;
        dim.a = {double(k), 0, 0};
        dim.b = {double(k) + 1, 1, 0};
        dim.off = {0, 0.5, 0};
        dim.kind = k;
        dim.c = {1, 2, 3};
        dim.dir = {0, 1, 0};
        dim.extra = {0.1, 0.2, 0.3};
        // The commas keep each row a single statement, so the if governs all of its assignments;
        // with semicolons the later ones would apply to every kind.
        if (k == 3) dim.object = int(obj), dim.placement = {1, 2, 3, 0, 0, 90, 2, 2, 2};
        if (k == 4) dim.refs = {1, 2, 0, 0, 0};
        if (k == 5) dim.flags = 1, dim.breaks = {{0.5, 0, 0}}, dim.breakGap = 0.2;
        std::snprintf(dim.name, sizeof dim.name, "D%d \"x\"", k);
        vr.dimensions.push_back(dim);
    }
    vr.dimStyle.decimals = 2;
    std::strcpy(vr.dimStyle.suffix, " ft");
    ControlPoint cp;
    cp.name = "CP \"1\"";
    cp.known = {100.5, 200.25, 3};
    cp.hasKnown = true;
    cp.picks = {{"C:\\scans\\a.las", {1, 2, 3}}};
    vr.controlPoints = {cp};
    Face f;
    f.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::strcpy(f.layer, L);
    f.hatch = 1;
    f.colourByLayer = 0;
    f.objectId = obj;
    Face plain;
    plain.vertices = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}};
    std::strcpy(plain.layer, "0");
    vr.faces = {f, plain};
    Surface3d s;
    s.baseVertices = {{0, 0, 0}, {1, 0, 0.1}, {0, 1, 0.2}, {1, 1, 0.3}};
    s.vertices = s.baseVertices;
    // Indices refer to the four vertices above and must stay below 4; the two triangles share the
    // edge between 1 and 2.
    s.triangles = {{0, 1, 2}, {1, 3, 2}};
    s.boundaryEdges = {{0, 3}};
    s.breakLines = {{glm::dvec3{0, 0, 0}, glm::dvec3{1, 1, 0.3}}};
    s.breakStart = 4;
    s.parkedPoints = {{0.5, 0.5, 0.1}};
    s.sourceObject = obj;
    s.sourcePlacement = {1, 2, 3, 0, 0, 45, 3, 3, 3};
    s.name = "Ground [1]";
    s.layer = 1;
    s.locked = true;
    s.contours.show = true;
    vr.surfaces = {s};
    auto contours = std::make_shared<ContourLines>();
    contours->origin = {500000.25, 4000000.5, 12.0};
    // The ranges have to cover the points exactly: the first line takes 2 from index 0, the second
    // 3 from index 2, which ends at 5, the number of points.
    contours->lines = {{0, 2, 1.5f, 1, 0}, {2, 3, 2.0f, 0, 1}};
    contours->points = {{0, 0}, {1.25f, 2}, {10, 10}, {11, 10.5f}, {10, 11}};
    vr.contours = contours;
    vr.bookmarks = {Bookmark{}};
    vr.bookmarks[0].scale = 0.1f;
    vr.navigationScale = 2.5f;
    vr.gradientPresets = {{"Custom", {{0, 0, 0, 1}, {1, 1, 0.5f, 0}}}};
    vr.skyStops = {{0, 0.1f, 0.2f, 0.3f}, {1, 0.4f, 0.5f, 0.6f}};
    WorkPlane wp;
    wp.name = "ORIGIN";
    vr.workPlanes = {wp};
    vr.activePlane = 0;
    vr.classNames[2] = "Ground";
    vr.classNames[7] = "Low | noise";
    vr.classColours[7] = {255, 0, 20};
    vr.classFlags[7] = 1;
    vr.classLocks[2].store(1);
    // Class 5 is locked but has no name set here, and class 7 the reverse, so names and locks must
    // each keep their own index.
    vr.classLocks[5].store(1);
    vr.globalShift[0].store(-500000.0);
    vr.globalShiftSet.store(1);
    vr.pointSize.store(0.1f);
    vr.bgColor.store(0x0B1837);
    vr.ctrlHudUp[2].store(0.07f);
    vr.specCamAbsSet.store(1);
    // Ten significant digits: the usual stream default of six would lose the end of it.
    vr.specCamAbsX.store(1234567.125);
    vr.activeLayer.store(1);
    vr.spec2dHgtHi.store(1e-7);
    d.rebuildIndex();
    d.fixPointLayers();  // as every edit transaction leaves the drawing
    // Publishing comes last, so that the line records the scene derives from the drawing reflect
    // its final state.
    vr.publishDrawing();
}

}  // namespace zelt::test
