#pragma once
// Planes of flat groups: a least-squares plane per group (fitted again on the nearest share of its members),
// bounded by the smallest rectangle in the plane around the group's dense points, grown by a margin; then an
// image per plane of the points lying near its quad, white on the plane to red at the band.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cloud/features/chunked_loop.h"
#include "cloud/features/normal_groups.h"

namespace zelt {

struct FittedPlane {
    int groupIndex = 0;
    float normal[3] = {0, 0, 0};  // on the side of the group's direction
    float planeOffset = 0;        // normal . x = planeOffset
    int memberCount = 0;
    int fitCount = 0;
    float rms = 0;
    float origin[3] = {0, 0, 0};  // the quad's corner (0, 0)
    float axisU[3] = {0, 0, 0};
    float axisV[3] = {0, 0, 0};   // normal x axisU
    float sizeU = 0;
    float sizeV = 0;
    float pixel = 0.01f;
    int pixelsU = 0;
    int pixelsV = 0;
    std::vector<std::uint8_t> image;  // RGBA rows of pixelsU, pixelsV rows; pixel (i, j) at origin + (i, j) pixel
    int filledPixels = 0;
};

inline constexpr std::uint64_t kGeoFeaturesPixelBudget = 50331648;  // 48 x 2^20

// The least-squares plane through the listed points; false for fewer than 3 or no direction.
bool fitPlaneToIndices(const std::vector<float>& positions, const std::uint32_t* indices, std::size_t count,
                       double centroid[3], double normal[3]);
// The convex hull's corners counter-clockwise from the smallest point, collinear points left out (fewer than 3
// distinct points come back as they are, sorted); empty when the cancel flag ended the sort.
std::vector<std::pair<double, double>> convexHull2d(std::vector<std::pair<double, double>> points,
                                                    const CancelProgress* control = nullptr);

// Sizes each plane's image at scale (pixel and pixel counts) and returns the total of pixels.
std::uint64_t sizePlaneImages(std::vector<FittedPlane>& planes, float minPixel, double scale);

// positions: every point the images are to show; labels: one a point (a group's position, or none). False with
// "no groups to fit", "no group could be fitted" or "cancelled".
bool fitPlaneGroups(const std::vector<float>& positions, const std::vector<std::uint8_t>& labels,
                    const std::vector<FlatGroup>& groups, float keepFraction, float margin, float band, float minPixel,
                    std::uint64_t pixelBudget, std::vector<FittedPlane>& planes, CancelProgress* control,
                    std::string* err);

// The fitting half of fitPlaneGroups: the planes and quads, without images (pixel sizes unset).
bool fitGroupQuads(const std::vector<float>& positions, const std::vector<std::uint8_t>& labels,
                   const std::vector<FlatGroup>& groups, float keepFraction, float margin,
                   std::vector<FittedPlane>& planes, CancelProgress* control, std::string* err);

// The image half of fitPlaneGroups, over planes already fitted (arguments already held to their ranges).
bool drawPlaneImages(const std::vector<float>& positions, std::vector<FittedPlane>& planes, float band, float minPixel,
                     std::uint64_t pixelBudget, CancelProgress* control, std::string* err);

}  // namespace zelt
