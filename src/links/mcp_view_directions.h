#pragma once
// The view tools' directions in the world frame (X east, Y north, Z up): the named sides, the direction from the
// target to the eye for a compass bearing and a height angle, and back. The application turns its camera by
// these; the camera report gives the same convention back.
#include "links/mcp_host.h"

#include <array>
#include <string>
#include <string_view>

namespace zelt::links {

// top, bottom, front, back, right, left, iso (exact names); false for any other.
bool lookupSide(std::string_view name, double& azimuthDeg, double& elevationDeg);
// (cos el sin az, cos el cos az, sin el), the elevation held to -90..90 first.
std::array<double, 3> mcpViewDirection(double azimuthDeg, double elevationDeg);
// (-cos az, sin az, 0): the screen's right, which keeps the heading when the view looks straight up or down.
std::array<double, 3> mcpSideReference(double azimuthDeg);
// The bearing (0 to below 360) and the height angle of a direction; a direction of no length gives 0, 0.
void mcpAnglesOf(const std::array<double, 3>& direction, double& azimuthDeg, double& elevationDeg);
// {"target","azimuth_deg","elevation_deg","distance","length_unit","projection","view_width_px","view_height_px"}:
// the target and the distance are in the project's unit, whose symbol lengthUnit is.
std::string mcpCameraJson(const McpCamera& camera, const char* lengthUnit);

}  // namespace zelt::links
