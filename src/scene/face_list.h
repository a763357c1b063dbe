#pragma once
// A face list frozen once made, held by shared pointer: undo steps and the scene's face snapshot hold one list
// between them instead of a copy each, so an edit that leaves the faces as the last step left them copies none.
// A frozen list keeps its faces packed: the corners of every face in one pool, a corner that faces share (a
// mesh's vertex, known by its drawing point's id and the same position) kept once, the fields faces share (layer,
// colour, hatch, object) once a set, and a normal only where it is not the one its corners give; so a mesh's list
// costs a fraction of the face records it reads back as.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "scene/face.h"

namespace zelt {

class FaceList {
public:
    explicit FaceList(const std::vector<Face>& faces);

    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    // The face at i, as it was handed in.
    Face face(std::size_t i) const;
    // Every face, as handed in.
    std::vector<Face> faces() const;
    // Whether the list holds exactly `faces` (identicalFaces), without reading them back.
    bool holds(const std::vector<Face>& faces) const;
    // What the list holds, counted once when it is made (for the undo budget).
    std::size_t bytes() const { return bytes_; }

private:
    // How a face's point ids are kept.
    enum IdsForm : std::uint8_t { NoIds = 0, IdsOfCorners = 1, IdsApart = 2 };
    // The fields of a face that the faces of one mesh share, laid out with no padding (compared as bytes).
    struct Style {
        draw::Rgba colour;
        float hatchSpacing;
        float hatchAngle;
        std::int32_t outline;
        std::uint32_t objectId;
        char layer[sizeof(Face::layer)];
        std::uint8_t fill;
        std::uint8_t hatch;
        std::uint8_t colourByLayer;
        std::uint8_t unused;
    };
    // A face without its lists: its corners run from cornerAt to the next face's.
    struct Record {
        std::uint32_t cornerAt;  // into cornerRefs_
        std::uint32_t style;     // into styles_
        IdsForm ids;
        bool ownNormal;  // the normal is kept in normalsApart_, not the one of its corners (newellNormal)
    };
    struct Corner {
        glm::dvec3 position;
        std::uint32_t pointId;  // 0 for a face with no ids paired to its corners
    };

    std::pair<std::size_t, std::size_t> cornersOf(std::size_t i) const;
    // What is kept apart for face i (which has it), by face index.
    template <class T>
    static const T& apartOf(const std::vector<std::pair<std::uint32_t, T>>& apart, std::size_t i);
    // The face's fields but its corners, point ids and normal.
    Face shellOf(const Record& r) const;
    // The corners of face i, into `out`.
    void cornersInto(std::size_t i, std::vector<glm::dvec3>& out) const;

    std::vector<Record> records_;
    std::vector<std::uint32_t> cornerRefs_;  // a face's corners in order, into corners_
    std::vector<Corner> corners_;
    std::vector<Style> styles_;
    std::vector<std::pair<std::uint32_t, draw::PointIds>> idsApart_;  // ids not one a corner
    std::vector<std::pair<std::uint32_t, glm::dvec3>> normalsApart_;
    std::size_t bytes_ = 0;
};
using SharedFaces = std::shared_ptr<const FaceList>;

// A frozen list of `faces`; handed over, the faces are let go once the list is made.
SharedFaces shareFaces(const std::vector<Face>& faces);
SharedFaces shareFaces(std::vector<Face>&& faces);
// The faces a list holds; none for a null list.
std::vector<Face> facesOf(const SharedFaces& list);
// Whether two faces are equal in every field.
bool identicalFace(const Face& a, const Face& b);
bool identicalFaces(const std::vector<Face>& a, const std::vector<Face>& b);

}  // namespace zelt
