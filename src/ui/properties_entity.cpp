// The section of one selected line or curve: its geometry in a draughtsman's terms, typed values turned back
// into moves of its Points or into property edits, then the style rows every kind shares.
#include <cmath>
#include <cstdio>
#include <numbers>

#include <glm/geometric.hpp>
#include <imgui.h>

#include "scene/geometry.h"
#include "scene/vr_shared.h"
#include "ui/properties_panel.h"
#include "ui/property_values.h"

namespace zelt::ui {
namespace {

// Degrees in one radian, about 57.2958: multiply radians by it to show them, divide typed degrees
// by it to calculate.
constexpr double kDegrees = 180.0 / std::numbers::pi;

// Hands snprintf three doubles whatever the format asks for; a format with fewer conversions
// ignores the rest. Every conversion must therefore be a floating-point one, and text beyond 95
// characters is cut off.
std::string formatted(const char* format, double a, double b = 0, double c = 0)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, format, a, b, c);
    return buf;
}

// An index past the entity's list, or a Point id that the snapshot lacks, gives the origin instead
// of failing. Callers that need real geometry check the number of Points first.
glm::dvec3 positionOf(const PropertiesSnapshot& snap, const draw::Entity& e, std::size_t i)
{
    auto it = i < e.pts.size() ? snap.pointMap.find(e.pts[i]) : snap.pointMap.end();
    return it == snap.pointMap.end() ? glm::dvec3(0.0) : it->second.p;
}

// Turns p about the unit axis through the origin by the angle (radians).
glm::dvec3 turned(const glm::dvec3& p, const glm::dvec3& axis, double angle)
{
    // Rodrigues' rotation formula, which holds only for an axis of length 1. With p = (1, 0, 0),
    // the axis +Z and 90 degrees, c is 0 and s is 1, so only the cross product remains and the
    // result is (0, 1, 0).
    const double c = std::cos(angle), s = std::sin(angle);
    return p * c + glm::cross(axis, p) * s + axis * glm::dot(axis, p) * (1.0 - c);
}

}  // namespace

// Turns the four corners about the middle of the diagonal, so the centre stays where it is. The
// corners must run in order round a rectangle whose sides are not zero, because both edges at p[0]
// are normalized.
std::array<glm::dvec3, 4> turnedRectangle(const std::array<glm::dvec3, 4>& p, double degrees)
{
    const glm::dvec3 centre = (p[0] + p[2]) * 0.5;
    // The edges are perpendicular unit vectors, so their cross product already has length 1, as
    // turned() requires.
    glm::dvec3 normal = glm::cross(glm::normalize(p[1] - p[0]), glm::normalize(p[3] - p[0]));
    // Corners listed clockwise give a normal that points down. Flipping it makes positive degrees
    // counter-clockwise seen from above for either corner order, which agrees with the atan2 angle
    // shown in rectangleRows.
    if (normal.z < 0) normal = -normal;
    std::array<glm::dvec3, 4> out;
    for (std::size_t i = 0; i < 4; ++i) out[i] = centre + turned(p[i] - centre, normal, degrees / kDegrees);
    return out;
}

// Draws the rows that suit the entity's kind, then the length, layer, colour and line style rows.
// It reads entities.front(), so the snapshot must hold an entity; draw() calls it only when one
// entity is the whole selection.
void PropertiesPanel::drawEntity(const PropertyEditContext& ctx, const PropertiesSnapshot& snap)
{
    const LengthText lengths = ctx.shared.lengthText();
    const draw::Entity& e = snap.entities.front();
    auto at = [&](std::size_t i) { return positionOf(snap, e, i); };
    // Worked out once and used twice: to send a four-cornered polyline to rectangleRows, and to
    // leave out the second area row further down.
    const bool rectangle = isRectangle(e, snap.pointMap);
    sectionHeading(entityHeading(e, snap.pointMap).c_str());
    const auto refuse = statusRefusal(ctx.shared);
    double typed = 0;
    if (e.k == draw::KindLine && e.pts.size() >= 2) {
        pointRow(ctx, snap, "Start X / Y / Z", e.pts[0]);
        pointRow(ctx, snap, "End X / Y / Z", e.pts[1]);
        const glm::dvec3 d = at(1) - at(0);
        const double length = glm::length(d);
        propLabel(lengths("Length (m)").c_str());
        // Scales the line's direction and moves only its end Point. From (0, 0, 0) to (3, 4, 0)
        // the length is 5; typing 10 gives the factor 2 and puts the end at (6, 8, 0). A line
        // without length has no direction to follow and would divide by zero, so the entry is
        // ignored.
        if (numberField("##llen", length, "%.4f", typed, refuse) && typed > 1e-9 && length > 1e-12)
            setPointPosition(ctx, e.pts[1], at(0) + d * (typed / length));
        for (const auto& [label, text] : measureRows(d, lengths)) readOnlyRow(label.c_str(), text);
        ImGui::TextDisabled("'Length' moves the end along the line. A Point shared with another line moves both.");
    } else if (e.k == draw::KindCircle && !e.pts.empty()) {
        pointRow(ctx, snap, "Centre X / Y / Z", e.pts[0]);
        propLabel("Radius (m)");
        if (numberField("##crad", e.r, "%.4f", typed, refuse) && typed > 1e-9) setCircleRadius(ctx, e.id, typed);
        propLabel("Diameter (m)");
        // The limit is twice the radius field's 1e-9, so both fields turn away the same circles.
        if (numberField("##cdia", 2.0 * e.r, "%.4f", typed, refuse) && typed > 2e-9)
            setCircleDiameter(ctx, e.id, typed);
        propLabel("Plane normal");
        glm::dvec3 normal;
        // A typed vector of almost no length names no direction and is dropped. It need not be a
        // unit vector, as its length is passed along with it.
        if (xyzFields("##cnrm", e.n, "%.5f", normal, refuse) && glm::length(normal) > 1e-9)
            setCircleNormal(ctx, e.id, normal, glm::length(normal));
        // The absolute value makes a normal pointing down count like one pointing up, so the tilt
        // runs from 0 to 90 degrees. A normal of (0, 1, 1) gives 0.7071 and shows 45 degrees; a
        // zero normal counts as level.
        const double nz = glm::length(e.n) > 0 ? std::fabs(e.n.z / glm::length(e.n)) : 1.0;
        // Rounding can lift the cosine just above 1, where acos returns NaN; the min prevents
        // that.
        readOnlyRow("Tilt from level", formatted("%.3f deg", std::acos(std::min(1.0, nz)) * kDegrees));
        readOnlyRow("Circumference", formatted(lengths("%.4f m").c_str(), 2.0 * std::numbers::pi * e.r));
        readOnlyRow("Area", formatted(lengths("%.4f m2").c_str(), std::numbers::pi * e.r * e.r));
    } else if ((e.k == draw::KindCircle3P || e.k == draw::KindArc) && e.pts.size() >= 3) {
        // threePointRows reads the first three Point ids without checking, so the size test in
        // this branch's condition is what allows the call.
        threePointRows(ctx, snap, e);
    } else if (rectangle) {
        // Must be tested before the polyline branch: a rectangle is stored as a closed polyline
        // and would otherwise get the plain list of Points.
        rectangleRows(ctx, snap, e);
    } else if (e.k == draw::KindPolyline || e.k == draw::KindSpline) {
        pointListRows(ctx, snap, e);
    } else if (e.k == draw::KindEllipse) {
        ellipseRows(ctx, snap, e);
    } else if (e.k == draw::KindText || e.k == draw::KindMText || e.k == draw::KindLeader) {
        noteRows(ctx, snap, e);
    } else if ((e.k == draw::KindXLine || e.k == draw::KindRay) && e.pts.size() >= 2) {
        pointRow(ctx, snap, "Base X / Y / Z", e.pts[0]);
        pointRow(ctx, snap, "Through X / Y / Z", e.pts[1]);
        for (const auto& [label, text] : measureRows(at(1) - at(0), lengths)) readOnlyRow(label.c_str(), text);
        // Drawn 2,000 of the file's units: 2 km in metres, 2,000 ft in feet.
        if (lengths.feet())
            ImGui::TextDisabled(e.k == draw::KindXLine ? "Endless both ways (drawn 2,000 ft each way)."
                                                       : "Endless from its base (drawn 2,000 ft).");
        else
            ImGui::TextDisabled(e.k == draw::KindXLine ? "Endless both ways (drawn 2 km each way)."
                                                       : "Endless from its base (drawn 2 km).");
    }

    // An ellipse already has a length row from ellipseRows, a Text or MText is not a curve, and an
    // XLine or Ray is endless. A leader does get the row.
    const bool hasLength = e.k != draw::KindEllipse && e.k != draw::KindText && e.k != draw::KindMText &&
                           e.k != draw::KindXLine && e.k != draw::KindRay;
    if (hasLength) {
        readOnlyRow(e.k == draw::KindLine ? "Length" : "Length along it", formatted(lengths("%.4f m").c_str(),
                                                                                    snap.totalLength));
        // The totals in the snapshot belong to this entity alone, since it is the only one
        // selected. areaCount is 0 when no area could be worked out for it, and a rectangle has
        // shown its area in its own rows.
        if ((e.k == draw::KindSpline || (e.k == draw::KindPolyline && !rectangle)) && snap.areaCount > 0)
            readOnlyRow("Area", formatted(lengths("%.4f m2").c_str(), snap.totalArea));
    }
    ImGui::Separator();
    // The second list holds Point ids. It stays empty so that a style change here reaches the
    // entity and leaves its Points' own layer and colour alone.
    layerColourRows(ctx, snap, {e.id}, {});
    transparencyLineStyleRows(ctx, snap, {e.id}, {});
    if (e.isClosed()) fillHatchRows(ctx, e);
}

// Works the circle out from its three Points on each draw, as the radius and centre shown here are
// derived. A typed centre or radius therefore becomes a move or a scaling of the whole entity. The
// entity must have at least three Points.
void PropertiesPanel::threePointRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap,
                                     const draw::Entity& e)
{
    const LengthText lengths = ctx.shared.lengthText();
    const bool arc = e.k == draw::KindArc;
    static const char* const circleLabels[] = {"Point 1", "Point 2", "Point 3"};
    static const char* const arcLabels[] = {"Start X / Y / Z", "Through X / Y / Z", "End X / Y / Z"};
    for (std::size_t i = 0; i < 3; ++i) pointRow(ctx, snap, (arc ? arcLabels : circleLabels)[i], e.pts[i]);
    const glm::dvec3 p1 = positionOf(snap, e, 0), p2 = positionOf(snap, e, 1), p3 = positionOf(snap, e, 2);
    glm::dvec3 centre, normal;
    double radius = 0;
    // The Point rows are already drawn by now, so a user whose Points are in line can still type
    // one of them out of it.
    if (!draw::circleThroughThreePoints(p1, p2, p3, centre, normal, radius)) {
        ImGui::TextDisabled("Its Points are in line -- no circle passes through them.");
        return;
    }
    const auto refuse = statusRefusal(ctx.shared);
    propLabel("Centre X / Y / Z");
    glm::dvec3 typedCentre;
    // Passes the difference, not the position: a centre at (10, 0, 0) typed as (12, 0, 0) moves
    // the entity by (2, 0, 0).
    if (xyzFields("##acen", centre, "%.4f", typedCentre, refuse)) moveEntityBy(ctx, e.id, typedCentre - centre);
    propLabel("Radius (m)");
    double typed = 0;
    // The factor is new radius over old, so 2 typed as 3 scales by 1.5. Scaling about the circle's
    // own centre keeps that centre in place.
    if (numberField("##arad", radius, "%.4f", typed, refuse) && typed > 1e-9)
        scaleEntityAbout(ctx, e.id, centre, typed / radius);
    readOnlyRow("Diameter", formatted(lengths("%.4f m").c_str(), 2.0 * radius));
    readOnlyRow("Plane normal", formatted("%.5f  %.5f  %.5f", normal.x, normal.y, normal.z));
    // A full circle has no sweep or chord, so its rows end here.
    if (!arc) {
        readOnlyRow("Circumference", formatted(lengths("%.4f m").c_str(), 2.0 * std::numbers::pi * radius));
        readOnlyRow("Area", formatted(lengths("%.4f m2").c_str(), std::numbers::pi * radius * radius));
        return;
    }
    glm::dvec3 arcCentre, axisX, axisY;
    double arcRadius = 0, sweep = 0;
    // A second calculation is needed because the circle alone does not say which part of it the
    // arc covers.
    if (!draw::arcFromThreePoints(p1, p2, p3, arcCentre, arcRadius, axisX, axisY, sweep)) return;
    // The sweep is signed, so only its size is shown and used for the length. A quarter turn of
    // radius 2 gives 90 degrees, an arc length of 3.1416 and a chord of 2.8284.
    readOnlyRow("Sweep", formatted("%.3f deg", std::fabs(sweep) * kDegrees));
    readOnlyRow("Arc length", formatted(lengths("%.4f m").c_str(), std::fabs(sweep) * arcRadius));
    readOnlyRow("Chord", formatted(lengths("%.4f m").c_str(), glm::length(p3 - p1)));
}

// Describes the rectangle by its first corner and the two edges that leave it: p[0] to p[1] is the
// width, p[0] to p[3] the height. isRectangle must have accepted the entity, which guarantees four
// known Points and sides longer than 1e-9 to divide by.
void PropertiesPanel::rectangleRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap,
                                    const draw::Entity& e)
{
    const LengthText lengths = ctx.shared.lengthText();
    std::array<glm::dvec3, 4> p;
    for (std::size_t i = 0; i < 4; ++i) p[i] = positionOf(snap, e, i);
    const glm::dvec3 a = p[1] - p[0], b = p[3] - p[0];
    const double width = glm::length(a), height = glm::length(b);
    // Rebuilds all four corners from one corner and two edges. Opposite sides come out equal by
    // construction, and the right angles survive because callers only stretch an edge or turn both
    // together.
    auto apply = [&](const glm::dvec3& corner, const glm::dvec3& w, const glm::dvec3& h) {
        setRectangleCorners(ctx, e.id, {corner, corner + w, corner + w + h, corner + h});
    };
    const auto refuse = statusRefusal(ctx.shared);
    double typed = 0;
    propLabel("Width (m)");
    // The first corner stays fixed. A width edge of (4, 0, 0) typed as 6 becomes (6, 0, 0), which
    // moves the second and third corners and leaves the other two.
    if (numberField("##rw", width, "%.4f", typed, refuse) && typed > 1e-9) apply(p[0], a * (typed / width), b);
    propLabel("Height (m)");
    if (numberField("##rh", height, "%.4f", typed, refuse) && typed > 1e-9) apply(p[0], a, b * (typed / height));
    propLabel("Rotation (deg)");
    // The width edge's direction in plan, counted from +X.
    const double shown = std::atan2(a.y, a.x) * kDegrees;
    if (numberField("##rrot", shown, "%.3f", typed, refuse)) {
        // The field holds an absolute angle while turnedRectangle takes a turn, so 30 degrees
        // typed as 45 turns the corners by 15.
        const std::array<glm::dvec3, 4> q = turnedRectangle(p, typed - shown);
        apply(q[0], q[1] - q[0], q[3] - q[0]);
    }
    // These measures come from the corners read at the top, so a change typed above shows here
    // only with a later snapshot.
    const glm::dvec3 centre = (p[0] + p[2]) * 0.5;
    readOnlyRow("Centre", formatted("%.4f  %.4f  %.4f", centre.x, centre.y, centre.z));
    readOnlyRow("Area", formatted(lengths("%.4f m2").c_str(), width * height));
    readOnlyRow("Perimeter", formatted(lengths("%.4f m").c_str(), 2.0 * (width + height)));
    ImGui::TextDisabled("Width runs from the first corner to the second. Its corners are Points: drag one and it "
                        "becomes a polyline.");
}

// Serves polylines that are not rectangles, and splines. The widget ids differ between the two
// kinds, so state kept for one is not taken over by the other.
void PropertiesPanel::pointListRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap,
                                    const draw::Entity& e)
{
    const bool spline = e.k == draw::KindSpline;
    propLabel("Closed");
    // A local copy that the check box may flip; the entity itself changes only through
    // setEntityClosed.
    bool closed = (e.f & draw::kEntityClosed) != 0;
    if (ImGui::Checkbox(spline ? "##sclosed" : "##plclosed", &closed)) setEntityClosed(ctx, e.id, closed);
    const int n = int(e.pts.size());
    if (spline)
        ImGui::TextDisabled("%d Points it passes through:", n);
    else
        ImGui::TextDisabled("%d Points (right-click a piece: Add Point here):", n);
    // Grows by 28 for each Point and stops at 260: five Points give 148, nine give exactly 260,
    // and from ten on the list scrolls.
    const float height = float(std::min(28 * n + 8, 260));
    if (ImGui::BeginChild(spline ? "##splpts" : "##plpts", ImVec2(0, height), true)) {
        for (int i = 0; i < n; ++i) {
            // pointRow makes its ids from the Point's id alone. A list that names one Point twice
            // would give two rows the same id, so the position in the list is added.
            ImGui::PushID(i);
            const std::string label = "Point " + std::to_string(i + 1);
            pointRow(ctx, snap, label.c_str(), e.pts[std::size_t(i)]);
            ImGui::PopID();
        }
    }
    // ImGui requires EndChild even when BeginChild returned false, so it stands outside the if.
    ImGui::EndChild();
}

// Called for closed entities only. The spacing and angle rows follow the snapshot's hatch, so
// picking a pattern here brings them up with a later snapshot.
void PropertiesPanel::fillHatchRows(const PropertyEditContext& ctx, const draw::Entity& e)
{
    propLabel("Fill");
    bool fill = e.fl != 0;
    if (ImGui::Checkbox("##efill", &fill)) setEntityFill(ctx, e.id, fill);
    itemTooltip("Filled with its colour (times View > Face opacity and its own transparency).");
    static const char* const patterns[] = {"None", "Lines", "Cross-hatch"};
    // Keeps the index inside the three names; a larger stored value shows as Cross-hatch.
    const int pattern = std::min<int>(e.hp, 2);
    propLabel("Hatch");
    ImGui::SetNextItemWidth(-1);
    if (reportedBeginCombo("##p_Hatch", patterns[pattern])) {
        for (int k = 0; k < 3; ++k)
            if (ImGui::Selectable(patterns[k], k == pattern)) setHatchPattern(ctx, e.id, k);
        ImGui::EndCombo();
    }
    if (e.hp == 0) return;
    const auto refuse = statusRefusal(ctx.shared);
    double typed = 0;
    propLabel("Hatch spacing (m)");
    // A spacing of 0.0001 or less is ignored and the old one stays, whereas the angle below takes
    // whatever number the field accepts.
    if (numberField("##ehsp", e.hs, "%.3f", typed, refuse) && typed > 0.0001) setHatchSpacing(ctx, e.id, float(typed));
    propLabel("Hatch angle (deg)");
    if (numberField("##ehang", e.ha, "%.1f", typed, refuse)) setHatchAngle(ctx, e.id, float(typed));
}

}  // namespace zelt::ui
