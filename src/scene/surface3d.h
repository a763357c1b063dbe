#pragma once
// A 3D surface (TIN) of the shared scene: triangles over vertices made from cloud points or faces, with its
// break lines, boundary, contour settings and display state. The surface tools fill and edit it.
#include <array>
#include <cstddef>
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
    std::vector<std::array<std::uint32_t, 2>> boundaryEdges;  // (low, high) edges used by one triangle: outline and holes
    std::array<std::uint8_t, 4> rgba{180, 200, 210, 255};
    glm::dvec3 planePoint{0.0, 0.0, 0.0};
    glm::dvec3 planeNormal{0.0, 0.0, 1.0};
    std::int32_t layer = 0;                              // index into the layer table
    SurfaceContours contours;
    bool boundaryLocked = false;
    std::int32_t heightSmoothPasses = 0;
    double contourDatumShift = 0.0;
    double gridSpacing = 0.0;
    std::int32_t breakStart = -1;                    // vertices before the break-line points; -1 none
    double snapDistance = 0.0;
    float contourSmoothing = 0.25f;
    float contourMinLength = 0.0f;
    std::vector<std::array<glm::dvec3, 2>> breakLines;
    std::vector<std::array<glm::dvec3, 2>> boundaryLines;
    std::vector<glm::dvec3> parkedPoints;
    std::vector<glm::dvec3> edgePoints;
    std::uint32_t sourceObject = 0;
    // The slot id of the cloud the surface was made from (0: none known), whose system its files declare. Saved
    // as it is; an opened project gives it the id its cloud takes (CloudList::renumberSavedSources).
    std::uint64_t sourceCloud = 0;
    std::array<double, 9> sourcePlacement{0, 0, 0, 0, 0, 0, 1, 1, 1};
    bool hidden = false;
    bool locked = false;
    bool facesShown = true;
    bool wireframe = false;
    std::string name;
    // The temporary "Preview mesh" surface: found by this mark, never saved, exported or kept in undo steps.
    bool preview = false;

    std::size_t breakLineCount() const { return breakLines.size(); }
    const glm::dvec3& breakLineStart(std::size_t k) const { return breakLines[k][0]; }
    const glm::dvec3& breakLineEnd(std::size_t k) const { return breakLines[k][1]; }

    // Recomputes the display vertices from the base vertices (taken from the display vertices when there are
    // none) with heightSmoothPasses passes of height smoothing along the plane normal; outline and break-line
    // vertices hold. Without a cache a temporary one is built for the call.
    void smooth(SurfaceSmoothCache* cache = nullptr);

    // Defined with the triangulation in the model library (src/model/surface_triangulate.cpp and its family);
    // callers link it.
    //
    // Origin, in-plane axes and unit normal of the reference plane.
    void planeFrame(glm::dvec3& origin, glm::dvec3& u, glm::dvec3& v, glm::dvec3& n) const;
    // Re-triangulates in the plane frame within the surface's own outline: parked points inserted, points near
    // break lines absorbed, break lines sampled and forced in as edges. spacing is used when gridSpacing is
    // not set. True when triangles were stored; false leaves every field but an empty baseVertices as it was.
    bool triangulate(double spacing);
    // boundaryEdges = the edges used by exactly one triangle, (low, high), sorted.
    void rebuildBoundaryEdges();
    // Removes the listed vertices (any order, duplicates and bad indices allowed), joins the outline across
    // removed outline vertices and re-triangulates. The number removed, or 0 with the record unchanged.
    std::size_t removeVertices(std::vector<std::int32_t> indices, double spacing);
    // The first break-line segment matching a-b within 1 mm at both ends, either direction; -1 none.
    std::int32_t findBreakLine(const glm::dvec3& a, const glm::dvec3& b) const;
    // Moves the regular base vertices lying within 1 mm of segment a-b to the same fraction of a'-b'.
    std::size_t moveVerticesOnSegment(const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& a2,
                                      const glm::dvec3& b2);
};

// True when segment s matches a-b within 1 mm at both ends, in either direction (defined with the surface
// line family in the model library).
bool segmentsMatch(const std::array<glm::dvec3, 2>& s, const glm::dvec3& a, const glm::dvec3& b);

}  // namespace zelt
