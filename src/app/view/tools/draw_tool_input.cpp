/*
 * Turns one frame's keys into changes of the draw tool's state and calls to its services. Typed
 * characters gather in drawTyped, and Enter reads them as a coordinate, a dimension offset or a
 * distance towards the cursor, in that order of precedence. The results go out through
 * DrawToolServices, so nothing here touches the drawing directly. Coordinate text is parsed
 * separately into a point or a reason for refusing it, and that reason ends up in the status.
 */
#include "app/view/tools/draw_tool_input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <glm/geometric.hpp>

namespace zelt {
namespace {

constexpr double kDegrees = 3.14159265358979323846 / 180.0;

// Returns false so a caller can refuse and give its reason in one statement; the error pointer may
// be null.
bool fail(std::string* error, const char* reason)
{
    if (error) *error = reason;
    return false;
}

// Splits at any of the separators; false when a piece is empty.
bool splitValues(std::string_view rest, std::string_view separators, std::vector<double>& values)
{
    values.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = rest.find_first_of(separators, start);
        const std::string piece(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (piece.empty()) return false;
        // The C library's rule: leading blanks skipped, the longest numeric prefix, no number reads as 0.
        values.push_back(std::strtod(piece.c_str(), nullptr));
        if (end == std::string_view::npos) return true;
        // After a trailing separator start equals the text's length, where substr still gives an
        // empty piece, so "1," is refused as a missing value.
        start = end + 1;
    }
}

double readNumber(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

bool finite(const glm::dvec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

const char* drawToolLabel(int tool)
{
    // Indexed by tool code, so the order must follow the codes and the bound below must follow the
    // last entry.
    static const char* const labels[] = {"Line (1)", "Rectangle (2)", "Circle - 3 points (3)",
                                         "Circle - centre+radius (4)", "Arc - 3 points (5)", "Dimension (6)",
                                         "Polyline (7)", "Spline (8)", "Measure (9)", "Point info (0)", "Point (-)",
                                         "Area"};
    return tool >= 0 && tool <= kDrawArea ? labels[tool] : "";
}

// The point in out is written only on success. The base is required for "@" and optional for "=",
// where it merely supplies the height when z is left out.
bool parseViewCoordinate(std::string_view text, const glm::dvec3* base, glm::dvec3& out, std::string* error)
{
    if (text.empty() || (text[0] != '=' && text[0] != '@')) return fail(error, "not a coordinate");
    const bool relative = text[0] == '@';
    if (relative && !base) return fail(error, "@ needs a previous point");
    const std::string_view rest = text.substr(1);
    const bool polar = relative && rest.find('<') != std::string_view::npos;
    std::vector<double> v;
    if (!splitValues(rest, polar ? "<" : ",;", v)) return fail(error, "a value is missing");
    glm::dvec3 p;
    if (polar) {
        if (v.size() != 2 && v.size() != 3) return fail(error, "use @distance<angle or @distance<angle<elevation");
        // The angle runs in the XY plane from +X towards +Y, the elevation up from that plane,
        // both in degrees. "@10<90" adds (0,10,0), and "@10<0<30" adds about (8.66,0,5).
        const double a = v[1] * kDegrees, e = v.size() == 3 ? v[2] * kDegrees : 0.0;
        p = *base + v[0] * glm::dvec3(std::cos(a) * std::cos(e), std::sin(a) * std::cos(e), std::sin(e));
    } else if (relative) {
        if (v.size() != 2 && v.size() != 3) return fail(error, "use @dx,dy or @dx,dy,dz");
        p = *base + glm::dvec3(v[0], v[1], v.size() == 3 ? v[2] : 0.0);
    } else {
        if (v.size() != 2 && v.size() != 3) return fail(error, "use =x,y or =x,y,z");
        p = glm::dvec3(v[0], v[1], v.size() == 3 ? v[2] : base ? base->z : 0.0);
    }
    // A point at infinity would be drawn, saved and exported as such: refuse it here.
    for (double x : v)
        if (!std::isfinite(x)) return fail(error, "a value is not a finite number");
    // Finite values can still overflow when added to the base or multiplied out, so the point
    // itself is tested too.
    if (!finite(p)) return fail(error, "the point is not a finite number");
    out = p;
    return true;
}

// The order matters: Escape ends the frame's handling, axis keys come before text, and Enter comes
// last so that it acts on characters typed in the same frame.
void runDrawToolKeys(DrawToolState& s, const DrawToolKeys& keys, DrawToolServices& services)
{
    if (keys.escape) {
        // The first Escape drops only the typed text; with nothing typed it cancels the tool.
        if (!s.drawTyped.empty()) s.drawTyped.clear();
        else s.cancelTool();
        return;
    }
    const bool hasPrevious = s.previousToolPoint() != nullptr;
    // Pressing the locked axis's key again releases the lock, another axis's key moves it. Without
    // a previous point there is nothing for the axis to pass through.
    if (hasPrevious && !keys.ctrl) {
        const bool pressed[3] = {keys.x, keys.y, keys.z};
        for (int axis = 0; axis < 3; ++axis)
            if (pressed[axis]) s.drawAxisLock = s.drawAxisLock == axis ? -1 : axis;
    }
    for (char32_t c : keys.characters) {
        // With no point placed and nothing typed, the number keys choose the tool.
        if (!s.previousToolPoint() && s.drawTyped.empty()) {
            int tool = -1;
            if (c >= U'1' && c <= U'9') tool = int(c - U'1');
            else if (c == U'0') tool = kDrawPointInfo;
            else if (c == U'-') tool = kDrawPoint;
            if (tool >= 0) {
                // Cancel while drawMode still names the old tool, then switch. Choosing the
                // current tool again cancels nothing.
                if (tool != s.drawMode) s.cancelTool();
                s.drawMode = tool;
                continue;
            }
        }
        if (s.drawTyped.empty()) {
            // These two only count as the first character. An "@" without a base point is
            // swallowed rather than starting a coordinate that could not be resolved.
            if (c == U'=' || (c == U'@' && s.basePoint())) s.drawTyped.push_back(char(c));
            if (c == U'=' || c == U'@') continue;
        }
        const bool previous = s.previousToolPoint() != nullptr;
        const bool coordinates = s.coordinateMode();
        if (!previous && !coordinates) continue;
        // A distance typed first becomes a polar coordinate: "5" then "<" gives "@5<", ready for
        // the angle. Tab does the same below.
        if (c == U'<' && previous && !coordinates && !s.drawTyped.empty()) {
            s.drawTyped = "@" + s.drawTyped + "<";
            continue;
        }
        // Only a dimension offset may be negative outside coordinates, and only with the minus in
        // front.
        const bool dimensionOffset = s.drawMode == kDrawDimension && s.drawPoints.size() >= 2;
        const bool taken = (c >= U'0' && c <= U'9') || c == U'.' || c == U',' ||
                           (c == U'-' && (coordinates || (dimensionOffset && s.drawTyped.empty()))) ||
                           ((c == U';' || c == U'<') && coordinates);
        if (!taken || s.drawTyped.size() >= kDrawTypedMax) continue;
        // Outside coordinates a comma is a decimal comma, stored as a point because the number is
        // read up to the first character that does not fit: "2,5" becomes 2.5.
        s.drawTyped.push_back(c == U',' && !coordinates ? '.' : char(c));
    }
    if (keys.backspace && !s.drawTyped.empty()) s.drawTyped.pop_back();
    if (keys.tab && s.previousToolPoint() && !s.drawTyped.empty() && !s.coordinateMode())
        s.drawTyped = "@" + s.drawTyped + "<";
    if (!keys.enter) return;

    // Must come before the offset and distance cases, which would read the same text as a plain
    // number. The text is cleared even when refused.
    if (s.coordinateMode()) {
        glm::dvec3 p;
        std::string error;
        if (parseViewCoordinate(s.drawTyped, s.basePoint(), p, &error)) {
            services.drawToolPoint(s, p, false);
            char text[160];
            std::snprintf(text, sizeof text, "Placed at %.3f, %.3f, %.3f", p.x, p.y, p.z);
            services.setStatus(text);
        } else {
            services.setStatus("Coordinates: " + error);
        }
        s.drawTyped.clear();
        return;
    }
    const bool dimensionOffset = s.drawMode == kDrawDimension && s.drawPoints.size() >= 2;
    if (dimensionOffset && !s.drawTyped.empty()) {
        const double value = readNumber(s.drawTyped);
        glm::dvec3 direction;
        if (!std::isfinite(value)) {
            services.setStatus("Offset: the typed value is not a finite number.");
        } else if (services.dimensionOffsetDirection(s, direction)) {
            // The value keeps its sign: with direction (0,1,0), typing -2 gives the offset
            // (0,-2,0). Points and lock are reset only here, so a refused offset can be typed
            // again for the same two points.
            services.addToolDimension(s.drawPoints[0], s.drawPoints[1], direction * value);
            s.drawPoints.clear();
            s.drawAxisLock = -1;
        } else {
            services.setStatus("Offset needs a direction: point the cursor to one side, or lock an axis with X / Y / Z.");
        }
        s.drawTyped.clear();
        return;
    }
    const glm::dvec3* base = s.basePoint();
    if (!s.drawTyped.empty() && s.previousToolPoint() && base && s.cursorValid) {
        const double value = readNumber(s.drawTyped);
        const glm::dvec3 direction = s.cursorPoint - *base;
        const double length = glm::length(direction);
        if (!std::isfinite(value)) services.setStatus("Distance: the typed value is not a finite number.");
        else if (value > 1e-6 && length > 1e-9) services.drawToolPoint(s, *base + direction / length * value, false);
        s.drawTyped.clear();
        return;
    }
    s.drawTyped.clear();
    // These tools have no fixed number of points, so Enter is what completes them, once there are
    // two.
    const bool multiPoint = s.drawMode == kDrawPolyline || s.drawMode == kDrawSpline || s.drawMode == kDrawArea;
    if (multiPoint && s.drawPoints.size() >= 2) services.finishDrawTool(s);
}

}  // namespace zelt
