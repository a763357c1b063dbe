// The draw rows that follow LINE in the command table.
#include "cad/cmd_draw_shared.h"

namespace zelt {

void cadRegisterDrawCurves(std::vector<CadCmdDef>& table)
{
    table.push_back({"PLINE", "PL", "a polyline", [] { return makeChainCmd(false); }});
    table.push_back({"SPLINE", "SPL", "a spline through points", [] { return makeChainCmd(true); }});
    table.push_back({"RECTANG", "REC RECTANGLE", "a rectangle by two corners", [] { return makeRectCmd(); }});
    table.push_back({"CIRCLE", "C", "a circle (centre + radius, 3P, 2P)", [] { return makeCircleCmd(); }});
    table.push_back({"ARC", "A", "an arc (3 points or centre)", [] { return makeArcCmd(); }});
    table.push_back({"POINT", "PO", "standalone Points", [] { return makePointCmd(); }});
    table.push_back({"ELLIPSE", "EL", "an ellipse or an elliptical arc", [] { return makeEllipseCmd(); }});
    table.push_back({"XLINE", "XL", "an endless construction line", [] { return makeXLineCmd(false); }});
    table.push_back({"RAY", "", "a line endless one way", [] { return makeXLineCmd(true); }});
    table.push_back({"POLYGON", "POL", "a regular polygon", [] { return makePolygonCmd(); }});
}

}  // namespace zelt
