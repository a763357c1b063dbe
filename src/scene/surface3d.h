#pragma once
// A 3D surface (TIN) of the shared scene: triangles over vertices made from cloud points or faces, with its
// break lines, boundary, contour settings and display state. The surface tools fill and edit it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

namespace zelt {

struct SurfaceContours {
    bool show = false;
    double majorStep = 5.0;
    double minorStep = 1.0;
    double startZ = 0.0;
    std::int32_t smoothPasses = 1;
    bool labels = true;
    float majorThickness = 2.0f;
    float minorThickness = 1.0f;
    bool customColours = false;
    std::uint32_t majorColour = 0xFFC850;
    std::uint32_t minorColour = 0xA0B4C8;
};

// Neighbour lists and fixed flags of one surface, kept by callers that smooth the same surface again and again
// (interactive point moves). Keyed on the counts alone: rebuilt whenever one of them changes.
struct SurfaceSmoothCache {
    std::vector<std::vector<std::uint32_t>> neighbours;
    std::vector<std::uint8_t> fixed;
    std::int64_t vertexCount = -1;
    std::int64_t triangleIndexCount = -1;
    std::int64_t edgeIndexCount = -1;
    std::int64_t breakStartPlusOne = -1;
};

struct Surface3d {
    std::vector<glm::dvec3> vertices;                    // display vertices
    std::vector<glm::dvec3> baseVertices;                // the surface's own vertices before smoothing, if any
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<std::array<std::uint32_t, 2>> edges;     // constraint edges
    std::array<std::uint8_t, 4> rgba{180, 200, 210, 255};
    glm::dvec3 planePoint{0.0, 0.0, 0.0};
    glm::dvec3 planeNormal{0.0, 0.0, 1.0};
    std::int32_t layer = 0;                              // index into the layer table
    SurfaceContours contours;
    bool boundaryLocked = false;
    std::int32_t heightSmoothPasses = 0;
    double contourDatumShift = 0.0;
    double gridSpacing = 0.0;
    std::int32_t ownVertexCount = -1;                    // vertices before the break-line points; -1 none
    double breakSnapDistance = 0.0;
    float contourSmoothing = 0.25f;
    float contourMinLength = 0.0f;
    std::vector<std::array<glm::dvec3, 2>> breakLines;
    std::vector<std::array<glm::dvec3, 2>> boundaryLines;
    std::vector<glm::dvec3> pendingPoints;
    std::vector<glm::dvec3> edgePoints;
    std::uint32_t sourceObject = 0;
    std::array<double, 9> sourcePlacement{0, 0, 0, 0, 0, 0, 1, 1, 1};
    bool hidden = false;
    bool locked = false;
    bool facesShown = true;
    bool wireframe = false;
    std::string name;

    // Recomputes the display vertices from the base vertices (taken from the display vertices when there are
    // none) with heightSmoothPasses passes of height smoothing along the plane normal; outline and break-line
    // vertices hold. Without a cache a temporary one is built for the call.
    void smooth(SurfaceSmoothCache* cache = nullptr);
};

}  // namespace zelt
