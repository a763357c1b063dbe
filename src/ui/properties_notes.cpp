// The ellipse's rows and the rows of a note (Text, MText, Leader): sizes and angles typed in the terms shown,
// the note's rotation counted in its own plane, from the work plane's X when the note lies in that plane.
#include <cmath>
#include <cstdio>
#include <numbers>

#include <glm/geometric.hpp>
#include <imgui.h>

#include "scene/geometry.h"
#include "scene/vr_shared.h"
#include "ui/properties_panel.h"

namespace zelt::ui {
namespace {

constexpr double kDegrees = 180.0 / std::numbers::pi;

// A normal that is zero or nearly so cannot be normalized, so such an entity is treated as level,
// facing +Z.
glm::dvec3 noteNormal(const draw::Entity& e)
{
    return glm::length(e.n) > 1e-12 ? glm::normalize(e.n) : glm::dvec3(0, 0, 1);
}

// An angle in degrees brought into -180..180, 0 when it only differs from 0 by rounding.
double reducedDegrees(double degrees)
{
    // remainder() picks the nearest whole turn, so 270 becomes -90 and -190 becomes 170. The cut
    // to 0 lies far below the three decimals shown and stops a tiny negative angle from appearing
    // as -0.000.
    const double r = std::remainder(degrees, 360.0);
    return std::fabs(r) < 5e-10 ? 0.0 : r;
}

// Compares directions only: a note in a parallel plane at another height passes, and one facing
// the opposite way does not. The limit allows a tilt of about a quarter of a degree, given that
// workNormal has unit length.
bool liesInWorkPlane(const draw::Entity& e, const PropertiesSnapshot& snap)
{
    return snap.workPlane && glm::dot(noteNormal(e), snap.workNormal) > 0.99999;
}

// The angle of direction x in the plane of unit normal n, from perpendicularUnit(n).
double angleInPlane(const glm::dvec3& n, const glm::dvec3& x)
{
    // u and v are perpendicular axes in the plane, v a quarter turn counter-clockwise from u seen
    // against n. Since atan2 uses the ratio of the two products, x need not have unit length, and
    // any part of it along n drops out.
    const glm::dvec3 u = perpendicularUnit(n), v = glm::cross(n, u);
    return std::atan2(glm::dot(x, v), glm::dot(x, u));
}

// The buffer holds 63 characters, and the format must take exactly one double.
void textRow(const char* label, const char* format, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    readOnlyRow(label, buf);
}

}  // namespace

// The angle, in radians, from which a note's rotation is counted. noteRows subtracts it for
// display and hands it to setTextRotation with the typed angle, so both sides must use the same
// value. With a stored angle of 75 degrees and a reference of 30, the field shows 45.
double noteReferenceAngle(const draw::Entity& note, const PropertiesSnapshot& snap)
{
    return liesInWorkPlane(note, snap) ? angleInPlane(noteNormal(note), snap.workX) : 0.0;
}

// The major radius and the rotation are not typed into the ellipse itself: both come from its
// second Point, so editing either one moves that Point. The minor radius and the parameters go
// through edits of their own.
void PropertiesPanel::ellipseRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap, const draw::Entity& e)
{
    const LengthText lengths = ctx.shared.lengthText();
    if (!e.pts.empty()) pointRow(ctx, snap, "Centre X / Y / Z", e.pts[0]);
    // The rows below need both the frame and the second Point. The snapshot fills the frame only
    // when a single entity is selected.
    if (!snap.hasEllipseFrame || e.pts.size() < 2) return;
    const draw::EllipseFrame& f = snap.ellipse;
    const double angle = angleInPlane(f.n, f.u);
    // The major axis' end Point, placed by its radius and its angle in the ellipse's plane.
    auto moveAxisPoint = [&](double major, double degrees) {
        // The same two axes that angleInPlane measures against. That is what lets a typed angle
        // mean the same as the shown one; with other axes the Point would jump.
        const glm::dvec3 u = perpendicularUnit(f.n), v = glm::cross(f.n, u);
        const double t = degrees / kDegrees;
        setPointPosition(ctx, e.pts[1], f.c + major * (std::cos(t) * u + std::sin(t) * v));
    };
    const auto refuse = statusRefusal(ctx.shared);
    double typed = 0;
    propLabel("Major radius (m)");
    // Keeps the angle and changes the distance from the centre; the rotation row does the reverse,
    // keeping f.a and changing the angle.
    if (numberField("##elA", f.a, "%.4f", typed, refuse) && typed > 1e-9) moveAxisPoint(typed, angle * kDegrees);
    propLabel("Minor radius (m)");
    if (numberField("##elB", f.b, "%.4f", typed, refuse) && typed > 1e-9) setEllipseMinorRadius(ctx, e.id, typed, f.a);
    propLabel("Rotation (deg)");
    if (numberField("##elR", angle * kDegrees, "%.3f", typed, refuse)) moveAxisPoint(f.a, typed);
    itemTooltip("Its major axis' angle in its plane.");
    propLabel("Whole");
    // Equal start and end parameters stand for the whole ellipse, so the two parameter rows appear
    // only for an arc.
    bool whole = e.a0 == e.a1;
    if (ImGui::Checkbox("##elwhole", &whole)) setEllipseWhole(ctx, e.id, whole);
    if (e.a0 != e.a1) {
        propLabel("Start parameter (deg)");
        // The parameters are stored in radians and shown in degrees; the typed degrees are passed
        // on as they are.
        if (numberField("##ela0", e.a0 * kDegrees, "%.3f", typed, refuse)) setEllipseStart(ctx, e.id, typed);
        propLabel("End parameter (deg)");
        if (numberField("##ela1", e.a1 * kDegrees, "%.3f", typed, refuse)) setEllipseEnd(ctx, e.id, typed);
    }
    textRow("Length along it", lengths("%.4f m").c_str(), snap.totalLength);
    if (snap.areaCount > 0) textRow("Area", lengths("%.4f m2").c_str(), snap.totalArea);
}

// One set of rows for three kinds. A leader lists its Points from the arrow on, while a Text or
// MText gets rotation, justification and a single insertion Point. The work plane button at the
// end serves all three.
void PropertiesPanel::noteRows(const PropertyEditContext& ctx, const PropertiesSnapshot& snap, const draw::Entity& e)
{
    const bool leader = e.k == draw::KindLeader, mtext = e.k == draw::KindMText;
    const auto refuse = statusRefusal(ctx.shared);
    propLabel(leader ? "Its note" : "Text");
    std::string text;
    // A Text or MText keeps its old text when the field is emptied; a leader's note may go.
    if (textField("##txtval", e.tx, 4096, text, e.k == draw::KindText ? 0.0f : 4.5f) && (leader || !text.empty()))
        setEntityText(ctx, e.id, text);
    double typed = 0;
    propLabel(leader ? "Text / arrow height (m)" : "Height (m)");
    if (numberField("##txth", e.th, "%.4f", typed, refuse) && typed > 1e-6) setTextHeight(ctx, e.id, typed);
    itemTooltip("The capitals' height.");
    const bool inPlane = liesInWorkPlane(e, snap);
    const double reference = noteReferenceAngle(e, snap);
    if (leader) {
        ImGui::TextDisabled("%d Points, from the arrow:", int(e.pts.size()));
        for (std::size_t i = 0; i < e.pts.size(); ++i) {
            // Keeps the rows apart when a leader names the same Point twice, since pointRow's own
            // id comes from the Point alone.
            ImGui::PushID(int(i));
            const std::string label = i == 0 ? std::string("Arrow") : "Point " + std::to_string(i + 1);
            pointRow(ctx, snap, label.c_str(), e.pts[i]);
            ImGui::PopID();
        }
    } else {
        propLabel("Rotation (deg)");
        // Stored minus reference can leave the half-turn range: 300 degrees with a reference of 0
        // would read 300, and reducedDegrees shows it as -60.
        if (numberField("##txtang", reducedDegrees((e.ta - reference) * kDegrees), "%.3f", typed, refuse))
            setTextRotation(ctx, e.id, typed, reference);
        itemTooltip(inPlane ? "In its plane, counter-clockwise, from the work plane's X axis (0 reads along the plane)."
                            : "In its plane, counter-clockwise (on a level note, from +X). On the active work plane's "
                              "plane it counts from that plane's X: Align to work plane below puts it there.");
        static const char* const across[] = {"Left", "Centre", "Right"};
        static const char* const textRows[] = {"Baseline", "Bottom", "Middle", "Top"};
        static const char* const boxRows[] = {"Bottom", "Middle", "Top"};
        // jt packs two choices: the low two bits hold the horizontal one and the bits above them
        // the vertical one. A value of 9 gives 9 & 3 = 1, Centre, and 9 >> 2 = 2, Middle. The min
        // calls keep both indexes inside the tables below.
        const int horizontal = std::min(e.jt & 3, 2), vertical = std::min(e.jt >> 2, 3);
        // A box has no baseline: an MText stored on it reads as Top.
        const int boxRow = vertical == 0 ? 2 : vertical - 1;
        propLabel("Justify");
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x * 0.48f);
        if (reportedBeginCombo("##p_Justify", across[horizontal])) {
            for (int k = 0; k < 3; ++k)
                if (ImGui::Selectable(across[k], k == horizontal)) {
                    // The two edits count rows differently: an MText takes boxRow, 0 to 2 from
                    // Bottom, and a Text takes vertical, 0 to 3 from Baseline.
                    if (mtext) setMTextVertical(ctx, e.id, k, boxRow);
                    else setTextJustify(ctx, e.id, k, vertical);
                }
            ImGui::EndCombo();
        }
        itemTooltip("Which point of it sits on its Point (MText: of its box).");
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1);
        // The added suffix gives this combo an id of its own beside the horizontal one.
        if (reportedBeginCombo("##p_Justify##vertical", mtext ? boxRows[boxRow] : textRows[vertical])) {
            for (int k = 0; k < (mtext ? 3 : 4); ++k)
                if (ImGui::Selectable(mtext ? boxRows[k] : textRows[k], k == (mtext ? boxRow : vertical))) {
                    if (mtext) setMTextVertical(ctx, e.id, horizontal, k);
                    else setTextJustify(ctx, e.id, horizontal, k);
                }
            ImGui::EndCombo();
        }
        itemTooltip("Which point of it sits on its Point (MText: of its box).");
        if (mtext) {
            propLabel("Wrap width (m)");
            // Zero is a real value here, so unlike the heights and radii it is let through; only a
            // negative width is dropped.
            if (numberField("##txtbw", e.bw, "%.4f", typed, refuse) && typed >= 0) setMTextWidth(ctx, e.id, typed);
            itemTooltip("0: its lines are as long as they are written.");
        }
        if (!e.pts.empty()) pointRow(ctx, snap, "Insertion X / Y / Z", e.pts[0]);
    }
    ImGui::TextDisabled("Work plane");
    // Angles that differ by whole turns count as equal, because remainder() brings the difference
    // to about 0 before the comparison.
    const bool aligned = inPlane && std::fabs(std::remainder(e.ta - reference, 2 * std::numbers::pi)) <= 1e-9;
    ImGui::BeginDisabled(!snap.workPlane || aligned);
    // The angle is measured in the frame of the work plane's normal, not the note's present one,
    // because the note is to take on that normal.
    if (ImGui::Button("Align to work plane##txtalign", ImVec2(-1, 0)))
        alignTextToPlane(ctx, e.id, snap.workNormal, angleInPlane(snap.workNormal, snap.workX));
    ImGui::EndDisabled();
    // ImGui reports no hover for a disabled item by default. The flag lets the tooltip explain why
    // the button is grey.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", !snap.workPlane ? "No work plane is active."
                                : inPlane ? "It lies in the work plane's plane already; this turns it to read along the "
                                            "plane's X."
                                          : "Turn it into the active work plane's plane, reading along the plane's X "
                                            "(rotation 0). It keeps its place.");
}

}  // namespace zelt::ui
