// The operator context (new Lines, points and faces in the object's style) and the shared mesh edits.
#include "model/mesh_op_context.h"

#include <algorithm>
#include <cstring>

#include "render/face_loop.h"
#include "scene/polygon.h"

namespace zelt::mesh {

// Indexes the object's two-point Lines by their edge, and where two Lines join the same points the
// first one found is kept. The first Line also sets the style for new edges; with no Line the
// members keep their initial values. Later changes to Lines must go through the context's methods
// to keep the index true.
OpContext::OpContext(draw::Drawing& drawing_, std::vector<Face>& faceList_, std::uint32_t objectId)
    : drawing(drawing_), faceList(faceList_), object(objectId)
{
    bool styled = false;
    for (const draw::Entity& e : drawing.entities) {
        if (e.k != draw::KindLine || e.pts.size() != 2 || e.ob != objectId) continue;
        lineByEdge.try_emplace(edgeKey(e.pts[0], e.pts[1]), e.id);
        if (!styled) {
            draw::setFixedText(layer, e.li);
            colour = e.rgba;
            flags = e.f;
            styled = true;
        }
    }
}

// Answers from the index alone, with 0 for no line, so callers can use the id as a condition.
std::uint32_t OpContext::lineBetween(std::uint32_t a, std::uint32_t b) const
{
    if (a == b) return 0;
    auto it = lineByEdge.find(edgeKey(a, b));
    return it != lineByEdge.end() ? it->second : 0;
}

// Takes layer and colour from the template point but only its colour-by-layer flag. Without a
// template the point goes on layer "0" in the default colour.
std::uint32_t OpContext::newPointLike(const glm::dvec3& position, std::uint32_t templatePoint)
{
    if (const draw::DrawPoint* t = drawing.findPoint(templatePoint)) {
        const draw::DrawPoint source = *t;  // createPoint may move the point store
        return drawing.createPoint(position, source.li, source.rgba.data(),
                                   std::uint8_t(source.f & draw::kPointColourByLayer));
    }
    return drawing.createPoint(position, "0", draw::kDefaultRgba.data(), draw::kPointColourByLayer);
}

// Can be called freely for an edge that may exist: it then returns the existing line, style
// unchanged. Returns 0 for two equal points or when no line could be made.
std::uint32_t OpContext::addEdge(std::uint32_t a, std::uint32_t b, std::uint32_t styleEntity)
{
    if (a == b) return 0;
    if (std::uint32_t existing = lineBetween(a, b)) return existing;
    // The style is held in copies because the style entity lives in the drawing that addLine is
    // about to change. Both layer buffers must have at least the 32 bytes copied.
    char styleLayer[32];
    std::memcpy(styleLayer, layer, sizeof styleLayer);
    draw::Rgba styleColour = colour;
    std::uint8_t styleFlags = flags;
    if (const draw::Entity* style = styleEntity ? drawing.findEntity(styleEntity) : nullptr) {
        std::memcpy(styleLayer, style->li, sizeof styleLayer);
        styleColour = style->rgba;
        styleFlags = style->f;
    }
    const std::uint32_t id = drawing.addLine(a, b, styleLayer, styleColour.data());
    if (id == 0) return 0;
    drawing.findEntity(id)->f = styleFlags;
    lineByEdge[edgeKey(a, b)] = id;
    return id;
}

// Edges that were there already are reported and counted too. The path 1, 2, 2, 3 gives two edges,
// as the repeated point is stepped over.
void OpContext::connectPath(const std::vector<std::uint32_t>& path, Result& result, int& counter)
{
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i - 1] == path[i]) continue;
        if (addEdge(path[i - 1], path[i]) == 0) continue;
        result.edges.push_back(edgeKey(path[i - 1], path[i]));
        ++counter;
    }
}

void OpContext::repointLine(std::uint32_t lineId, std::uint32_t oldId, std::uint32_t newId)
{
    draw::Entity* line = drawing.findEntity(lineId);
    if (!line || line->pts.size() != 2) return;
    auto it = lineByEdge.find(edgeKey(line->pts[0], line->pts[1]));
    // The old entry goes only if it names this line, since another Line between the same points
    // may own it.
    if (it != lineByEdge.end() && it->second == lineId) lineByEdge.erase(it);
    std::replace(line->pts.begin(), line->pts.end(), oldId, newId);
    // A line whose two ends have become one point spans no edge and stays out of the index.
    if (line->pts[0] != line->pts[1]) lineByEdge[edgeKey(line->pts[0], line->pts[1])] = lineId;
}

void OpContext::removeLineBetween(std::uint32_t a, std::uint32_t b)
{
    auto it = lineByEdge.find(edgeKey(a, b));
    if (it == lineByEdge.end()) return;
    const std::uint32_t lineId = it->second;
    lineByEdge.erase(it);
    drawing.removeEntities({lineId});
}

// Builds the face from the points' present positions. An index outside the list, such as -1, means
// no style face; otherwise fill, hatch, colour and layer come from that face. The object is always
// the context's own.
Face OpContext::makeFace(const draw::PointIds& corners, int styleFace) const
{
    std::vector<glm::dvec3> positions;
    positions.reserve(corners.size());
    for (std::uint32_t id : corners) positions.push_back(pointPosition(drawing, id));
    const bool styled = styleFace >= 0 && std::size_t(styleFace) < faceList.size();
    const Face* style = styled ? &faceList[std::size_t(styleFace)] : nullptr;
    Face face = zelt::makeFace(positions, style ? style->colour : kMeshFaceRgba, style ? style->layer : layer);
    if (style) {
        face.fill = style->fill;
        face.hatch = style->hatch;
        face.hatchSpacing = style->hatchSpacing;
        face.hatchAngle = style->hatchAngle;
        face.colourByLayer = style->colourByLayer;
    }
    face.objectId = object;
    face.cornerPointIds = corners;
    return face;
}

// The new face is complete before the list grows, so the style face is still in place while it is
// read. Growth can move the faces, so callers must not use earlier references into the list after
// this call.
void OpContext::appendFace(const std::vector<std::uint32_t>& corners, int styleFace, Result& result)
{
    faceList.push_back(makeFace(corners, styleFace));
    result.faces.push_back(corners);
}

// One shared point is enough for a polyline to be exploded whole. The ids are collected first
// because exploding changes the entity list being looped over.
void explodeTouchingPolylines(draw::Drawing& drawing, std::uint32_t objectId,
                              const std::unordered_set<std::uint32_t>& pointIds)
{
    if (pointIds.empty()) return;
    std::vector<std::uint32_t> touched;
    for (const draw::Entity& e : drawing.entities)
        if (e.k == draw::KindPolyline && e.ob == objectId &&
            std::any_of(e.pts.begin(), e.pts.end(), [&](std::uint32_t id) { return pointIds.count(id) != 0; }))
            touched.push_back(e.id);
    if (!touched.empty()) drawing.explode(touched);
}

// Looks for users in the whole drawing and in all faces, not just in one object, and erases only
// candidates that nothing uses. Points flagged as standalone stay even when unused. Call it after
// the lines and faces have let go of the old ids.
void dropOrphanPoints(draw::Drawing& drawing, const std::vector<Face>& faces,
                      const std::unordered_set<std::uint32_t>& candidates)
{
    if (candidates.empty()) return;
    std::unordered_set<std::uint32_t> used;
    for (const draw::Entity& e : drawing.entities)
        for (std::uint32_t id : e.pts)
            if (candidates.count(id)) used.insert(id);
    for (const Face& f : faces)
        for (std::uint32_t id : f.cornerPointIds)
            if (candidates.count(id)) used.insert(id);
    std::vector<std::uint32_t> gone;
    for (std::uint32_t id : candidates) {
        const draw::DrawPoint* p = drawing.findPoint(id);
        if (p && !used.count(id) && !(p->f & draw::kPointStandalone)) gone.push_back(id);
    }
    drawing.eraseIds(gone);
}

void refreshFace(const draw::Drawing& drawing, Face& face)
{
    const draw::PointIds& ids = face.cornerPointIds;
    if (ids.size() < 3) return;
    // An old position can stand in for a missing point only while the counts agree, as otherwise
    // index j may mean another corner. Without that the corner falls back to the origin.
    const bool cacheMatches = face.vertices.size() == ids.size();
    std::vector<glm::dvec3> positions(ids.size());
    for (std::size_t j = 0; j < ids.size(); ++j) {
        if (const draw::DrawPoint* p = drawing.findPoint(ids[j]))
            positions[j] = p->p;
        else
            positions[j] = cacheMatches ? face.vertices[j] : glm::dvec3(0.0);
    }
    // Computed before the positions are moved into the face, which leaves the list without them.
    face.normal = newellNormal(positions);
    face.vertices = std::move(positions);
}

// Closes the gaps in one pass and keeps the order. Removing 1 and 3 from five faces moves 2 to 1
// and 4 to 2, so face indices taken earlier no longer fit.
void removeFaces(std::vector<Face>& faces, const std::unordered_set<int>& indices)
{
    if (indices.empty()) return;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < faces.size(); ++i)
        if (!indices.count(int(i))) {
            if (kept != i) faces[kept] = std::move(faces[i]);
            ++kept;
        }
    faces.resize(kept);
}

// Lists corners face by face, so a point shared by two faces comes twice. Indices outside the list
// are ignored.
std::vector<std::uint32_t> facePointIds(const std::vector<Face>& faces, const std::vector<int>& indices)
{
    std::vector<std::uint32_t> ids;
    for (int i : indices)
        if (i >= 0 && std::size_t(i) < faces.size())
            ids.insert(ids.end(), faces[std::size_t(i)].cornerPointIds.begin(), faces[std::size_t(i)].cornerPointIds.end());
    return ids;
}

// Adds to what the set already holds; an end shared by several edges is kept once.
void addEdgeEnds(std::unordered_set<std::uint32_t>& ids, const std::vector<std::uint64_t>& edges)
{
    for (std::uint64_t key : edges) {
        ids.insert(keyHigh(key));
        ids.insert(keyLow(key));
    }
}

}  // namespace zelt::mesh
