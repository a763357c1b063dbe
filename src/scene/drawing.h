#pragma once
// The drawing document: points, entities, objects and object definitions sharing one id counter.
// A plain value type: copies are complete, independent drawings. Operations report failure by returning id 0,
// false or an empty list and never throw.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/vec3.hpp>

#include "scene/drawing_edit_log.h"
#include "scene/drawing_records.h"
#include "scene/face.h"
#include "scene/id_index.h"
#include "scene/geometry.h"

namespace zelt::draw {

// Affine transform: three rows of four; row i gives output coordinate i as row.x x + row.y y + row.z z + row.w.
using Transform = std::array<std::array<double, 4>, 3>;

// A point moved by `Drawing::transformPoints`.
struct PointMove {
    glm::dvec3 from{0.0};
    glm::dvec3 to{0.0};
};

// One fault found by `Drawing::checkProblems`: the record's id (0 when the fault is not about one record)
// and the check's message for it.
struct CheckProblem {
    std::uint32_t id = 0;
    std::string message;
};

template <class Record>
class FlatLookup;

// Ids above this are refused on load (renumber first): they leave too little room before the counter wraps.
inline constexpr std::uint32_t kIdRenumberLimit = 0x80000000u;

// Appends the list to the store, taking its records and leaving the list empty: into the list's own room, behind
// the store's records, when the store would have to grow and the list has room for both; else the store grows
// by half again at least.
template <class Record>
void appendTaking(std::vector<Record>& store, std::vector<Record>& more)
{
    const std::size_t needed = store.size() + more.size();
    if (needed > store.capacity() && needed <= more.capacity()) {
        more.insert(more.begin(), std::make_move_iterator(store.begin()), std::make_move_iterator(store.end()));
        store.swap(more);
    } else {
        if (needed > store.capacity()) store.reserve(std::max(needed, store.capacity() + store.capacity() / 2));
        store.insert(store.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    more.clear();
}

class Drawing {
public:
    std::vector<DrawPoint> points;
    std::vector<Entity> entities;
    std::vector<Object> objects;
    std::vector<Def> defs;
    std::uint32_t nextId = 1;
    std::int32_t drawPtNo = 1;
    char drawPtPrefix[8] = {'P', 0, 0, 0, 0, 0, 0, 0};
    char drawPtCode[16] = {};
    std::uint32_t openObject = 0;
    std::uint32_t selectedObject = 0;
    std::unordered_set<std::uint32_t> hiddenIds;
    IdIndex pointIndex;
    IdIndex entityIndex;
    IdIndex objectIndex;
    // Where each definition was when last indexed: a hint that findDef checks (definitions are also appended
    // and removed directly), so a stale entry only costs the walk it saves.
    IdIndex defIndex;
    // Where the running edit wrote the point and entity stores (see DrawingEditLog); not part of the value.
    DrawingEditLog editLog;

    Drawing() = default;
    // Makes this drawing equal to `other`, as copy assignment does, rewriting of each store only the run of
    // records that differs (found from both ends): putting back a drawing that differs in a few records costs a
    // comparison and those records, not a copy of every record.
    void assignChanged(const Drawing& other);
    // Takes `other`'s id counter, point naming, open and selected object and hidden set, not its records.
    void assignFieldsOf(const Drawing& other);

    // --- records and ids ---
    // Empties all four stores; the counter, point naming, open/selected object and hidden set stay.
    void clear();
    // Hands out the next id and advances the counter; 0 (and no change) once the counter is exhausted,
    // so the counter never wraps to 0 and no id is handed out twice.
    std::uint32_t takeId();
    DrawPoint* findPoint(std::uint32_t id);
    const DrawPoint* findPoint(std::uint32_t id) const;
    Entity* findEntity(std::uint32_t id);
    const Entity* findEntity(std::uint32_t id) const;
    Object* findObject(std::uint32_t id);
    const Object* findObject(std::uint32_t id) const;
    Def* findDef(std::uint32_t id);
    const Def* findDef(std::uint32_t id) const;
    // Append a copy and index it at its new position; no checks (callers give fresh ids).
    void addObjectRecord(const Object& object);
    void addEntity(const Entity& entity);
    void addPointRecord(const DrawPoint& point);
    // addPointRecord and addEntity for each of the records, in order, taking them. When the store lacks the room
    // and the list has it, the store's records move in front of the list's, whose room becomes the store's: a list
    // made on another thread has its memory at hand, where growing the store would take fresh memory here.
    void addPointRecords(std::vector<DrawPoint>& more);
    void addEntities(std::vector<Entity>& more);

    // --- integrity and index ---
    std::uint32_t rebuildIndex();
    void dropUnusedPoints();
    std::uint32_t fixPointLayers();
    // The same with a lookup over the points already at hand (no point added or removed since it was made).
    std::uint32_t fixPointLayers(const FlatLookup<DrawPoint>& pointAt);
    // The same for the edit the log has seen, from the entities it wrote alone: every other record was repaired
    // when the edit began. False, with nothing changed, when the log cannot tell or the repair needs the whole
    // drawing (a point its users want on two layers, or an older point the edit rewrote); run fixPointLayers then.
    bool fixPointLayersOfEdit();
    // True when consistent; otherwise the first fault's message goes to *message.
    bool check(std::string* message = nullptr) const;
    // Every fault, not only the first (empty when `check` passes), so a reader can say what is wrong
    // and which records are affected.
    std::vector<CheckProblem> checkProblems() const;
    // True when some id (or the counter) lies above kIdRenumberLimit.
    bool idsNeedRenumbering() const;
    // Gives every record a new id from 1 in store order (points, entities, objects, definitions) and
    // rewrites every reference (point lists, owners, parents, definitions, open/selected object, hidden set).
    // Meant for a drawing just read from a file, before anything else holds its ids.
    void renumberIds();

    // --- creating and validating ---
    std::uint32_t createPoint(const glm::dvec3& position, const char* layer = nullptr,
                              const std::uint8_t* rgba = nullptr, std::uint8_t flags = kPointColourByLayer);
    std::uint32_t addLine(std::uint32_t a, std::uint32_t b, const char* layer = nullptr,
                          const std::uint8_t* rgba = nullptr);
    std::uint32_t addCircle(std::uint32_t centre, double radius, const glm::dvec3& normal,
                            const char* layer = nullptr, const std::uint8_t* rgba = nullptr);
    std::uint32_t addCircle3P(std::uint32_t a, std::uint32_t b, std::uint32_t c, const char* layer = nullptr,
                              const std::uint8_t* rgba = nullptr);
    std::uint32_t addArc(std::uint32_t start, std::uint32_t middle, std::uint32_t end,
                         const char* layer = nullptr, const std::uint8_t* rgba = nullptr);
    std::uint32_t addSpline(std::vector<std::uint32_t> ids, bool closed, const char* layer = nullptr,
                            const std::uint8_t* rgba = nullptr);
    std::uint32_t addPolyline(std::vector<std::uint32_t> ids, bool closed, const char* layer = nullptr,
                              const std::uint8_t* rgba = nullptr);
    std::uint32_t addEllipse(std::uint32_t centre, std::uint32_t majorEnd, double ratio, const glm::dvec3& normal,
                             double startAngle, double endAngle, const char* layer = nullptr,
                             const std::uint8_t* rgba = nullptr);
    std::uint32_t addText(int kind, std::uint32_t anchor, const std::string& text, double height, double angle,
                          const glm::dvec3& normal, int justification, double wrapWidth,
                          const char* layer = nullptr, const std::uint8_t* rgba = nullptr);
    std::uint32_t addLeader(std::vector<std::uint32_t> ids, const std::string& text, double height,
                            const glm::dvec3& normal, const char* layer = nullptr,
                            const std::uint8_t* rgba = nullptr);
    std::uint32_t addConstructionLine(int kind, std::uint32_t a, std::uint32_t b, const char* layer = nullptr,
                                      const std::uint8_t* rgba = nullptr);
    // Nearest point of the open object (and of the layer, when given) within the tolerance, else a new one.
    // 0 only for a non-finite position or an exhausted id counter.
    std::uint32_t weldPoint(const glm::dvec3& position, double tolerance, const char* layer = nullptr,
                            const std::uint8_t* rgba = nullptr);
    void autoNamePoint(std::uint32_t pointId);
    Entity makeEntity(int kind, std::vector<std::uint32_t> ids, const char* layer = nullptr,
                      const std::uint8_t* rgba = nullptr);
    bool isEntityValid(const Entity& entity) const;

    // --- removing, merging, splitting ---
    void removeEntities(const std::vector<std::uint32_t>& ids);
    void eraseIds(const std::vector<std::uint32_t>& pointIds);
    std::vector<std::uint32_t> entitiesUsingPoint(std::uint32_t pointId) const;
    void mergePoints(std::uint32_t keep, std::uint32_t drop);
    // Many merges in one pass (dropped id -> kept id, no kept id itself dropped): what mergePoints does for each
    // pair, except that points left without users stay (a mesh's face corners may have no entity).
    void mergePointsInto(const std::unordered_map<std::uint32_t, std::uint32_t>& keepOf);
    std::uint32_t insertVertex(std::uint32_t entityId, std::size_t index, const glm::dvec3& position);
    bool removeVertex(std::uint32_t entityId, std::uint32_t pointId);
    std::uint32_t splitLine(std::uint32_t entityId, double t, std::uint32_t* newLineId = nullptr);
    std::uint32_t splitEntityAt(std::uint32_t entityId, const glm::dvec3& position, std::size_t segmentIndex);

    // --- geometry queries ---
    bool ellipseFrame(const Entity& entity, EllipseFrame& frame) const;
    bool entityCentre(const Entity& entity, glm::dvec3& centre) const;
    double entityLength(const Entity& entity) const;
    bool entityHasPointAt(const Entity& entity, const glm::dvec3& position) const;

    // --- exploding and joining ---
    std::vector<std::uint32_t> explode(const std::vector<std::uint32_t>& ids);
    std::vector<std::uint32_t> join(const std::vector<std::uint32_t>& ids);

    // --- appending, duplicating, transforming ---
    void append(const Drawing& source, const glm::dvec3& offset,
                std::unordered_map<std::uint32_t, std::uint32_t>* objectMap = nullptr);
    void transformPoints(const std::vector<std::uint32_t>& pointIds, const Transform& transform,
                         std::vector<PointMove>* moves = nullptr);
    void transformEntityShapes(const std::vector<std::uint32_t>& entityIds, const Transform& transform,
                               double scaleFactor, std::vector<PointMove>* moves = nullptr);

    // --- fills ---
    // Appends one face per shown, closed, filled or hatched entity (3 to 20000 segments) and, for each,
    // whether its colour follows its layer. `places`, when given, lists where in `entities` every closed, filled
    // or hatched entity stands (ascending): only those are looked at.
    void filledOutlines(std::vector<Face>& faces, std::vector<std::uint8_t>& colourFollowsLayer,
                        const std::vector<std::uint32_t>* places = nullptr) const;
    // Whether an entity is closed and filled or hatched (what filledOutlines makes a face of when it is shown).
    static bool isFilledOutline(const Entity& e) { return (e.fl || e.hp != 0) && e.isClosed(); }

    // --- tessellation ---
    void tessellate(std::vector<Segment>& out) const;
    void tessellateEntity(const Entity& entity, std::vector<Segment>& out) const;

    // --- objects: what the drawing core itself needs of them ---
    bool isInObject(std::uint32_t container, std::uint32_t id) const;
    // Whether one of the objects holds another of them at any depth: each walks up its own parents once, so
    // the cost grows with the objects, not with their pairs.
    bool anyHoldsAnother(const std::vector<std::uint32_t>& objectIds) const;
    bool isObjectShown(std::uint32_t objectId) const;
    bool isEntityShown(const Entity& entity) const;
    bool isPointShown(const DrawPoint& point) const;
    bool isShownOutsideOpenObject(std::uint32_t objectId) const;
    std::uint32_t childOnPathTo(std::uint32_t id, std::uint32_t ancestor) const;
    std::uint32_t outermostObject(std::uint32_t objectId) const;
    std::vector<std::uint32_t> objectsOfDef(std::uint32_t defId) const;
    std::string uniqueObjectName(const char* name) const;
    std::uint32_t addDef(const char* name);

    // --- objects and definitions ---
    // Groups entities, standalone Points and objects of the open object into a new object; 0 with a sentence
    // in *error when refused. Copied points are reported as (copied id, copy id).
    std::uint32_t createObject(const std::vector<std::uint32_t>& entityIds,
                               const std::vector<std::uint32_t>& pointIds, const char* name,
                               const glm::dvec3& pivot, std::string* error = nullptr,
                               const std::vector<std::uint32_t>& objectIds = {},
                               const std::vector<std::uint32_t>& extraPointIds = {},
                               std::vector<std::pair<std::uint32_t, std::uint32_t>>* copiedPoints = nullptr);
    void eraseObject(std::uint32_t objectId);
    // Removes what the object and the objects below it hold (entities, points, and the faces it owns or that lie
    // wholly on those points); the object records stay, empty.
    void clearObjectGeometry(std::vector<Face>& faces, std::uint32_t objectId);
    bool dissolveObject(std::uint32_t objectId);
    bool defineFromObject(std::uint32_t objectId);
    std::vector<std::uint32_t> objectSubtree(std::uint32_t objectId) const;
    void objectContents(std::uint32_t objectId, std::vector<std::uint32_t>* entityIds,
                        std::vector<std::uint32_t>* pointIds) const;
    void objectDirectContents(std::uint32_t objectId, std::vector<std::uint32_t>* entityIds,
                              std::vector<std::uint32_t>* pointIds) const;
    bool objectBounds(std::uint32_t objectId, glm::dvec3& min, glm::dvec3& max) const;
    // Id-, order- and placement-independent hash of an object's direct contents; 0 for no such object.
    std::uint64_t objectSignature(std::uint32_t objectId) const;

    // --- object placement ---
    // Refused (false, nothing changed) for a missing object or a pivot, angle or scale that is not a finite
    // number, or a scale component of magnitude 1e-12 or less.
    bool setObjectXform(std::uint32_t objectId, const glm::dvec3& pivot, const glm::dvec3& rotationDeg,
                        const glm::dvec3& scale);
    bool setObjectRotationScale(std::uint32_t objectId, const glm::dvec3& rotationDeg, const glm::dvec3& scale);
    bool movePivot(std::uint32_t objectId, const glm::dvec3& pivot);

    // --- linked copies ---
    // Repairs the object structure and carries a change of one linked copy to the others; true when it removed
    // an object, changed a placement or copied contents.
    // Results of earlier calls are reused only where a digest of exactly what they were computed from is
    // unchanged, so the result is the same as from a drawing that never synchronised before (any edit path,
    // also a direct write into the stores, is seen).
    bool syncLinkedCopies();
    // The same with a lookup over the points already at hand (no point added or removed since it was made).
    bool syncLinkedCopies(const FlatLookup<DrawPoint>& pointAt);
    // The same without reusing anything from earlier calls (what a freshly read drawing does).
    bool syncLinkedCopiesFromScratch();
    // Whether the last synchronisation added or removed points (so store positions taken before it moved).
    bool lastSyncMovedPoints() const { return lastSyncMovedPoints_; }
    // Whether the last synchronisation found no object and no record in one (so it had nothing to do).
    bool lastSyncFoundNoObjects() const { return lastSyncFoundNoObjects_; }
    void copyObjectContents(std::uint32_t source, std::uint32_t target,
                            std::unordered_set<std::uint32_t>& newObjects);
    // The signature worked out ahead (`signatureOfNewMembers`) for an object just made over records just
    // appended, `entities` and `points` of them: the next synchronisation takes it in place of reading them,
    // where it numbers that object's keys afresh, its fit leaves it as it is and its members are those counts
    // and no child. Only the next synchronisation reads it.
    void expectSignature(std::uint32_t objectId, std::size_t entities, std::size_t points, std::uint64_t signature)
    {
        signatureAhead_ = {objectId, entities, points, signature};
    }

    // What earlier synchronisations learnt per object, keyed by digests of their inputs. Copies carry it; it
    // is never stale, only unused, when the contents differ. A flat list in the objects' store order, which the
    // next synchronisation mostly meets again: copying it for an undo step costs one block, not a node an
    // object.
    struct LinkedCopyMemo {
        struct Entry {
            std::uint32_t objectId = 0;
            std::uint64_t keysInOrderKey = 0;   // these members' keys were unique and set...
            std::int64_t highestKey = -1;       // ...up to this one
            std::uint64_t fitUnchangedKey = 0;  // a placement fit of these inputs changed nothing
            std::uint64_t signatureKey = 0;     // the signature of these contents...
            std::uint64_t signature = 0;        // ...is this
        };
        std::vector<Entry> byObject;  // one entry an object id
    };

private:
    bool syncLinkedCopies(bool reuse, const FlatLookup<DrawPoint>* pointAt);
    LinkedCopyMemo linkedCopyMemo_;
    struct SignatureAhead {
        std::uint32_t objectId = 0;
        std::size_t entities = 0, points = 0;
        std::uint64_t signature = 0;
    };
    SignatureAhead signatureAhead_;
    bool lastSyncMovedPoints_ = false;
    bool lastSyncFoundNoObjects_ = false;
};

// Lines for every neighbouring pair (and last-to-first when closed with three or more ids).
std::vector<std::uint32_t> addLineChain(Drawing& drawing, const std::vector<std::uint32_t>& ids, bool closed,
                                        const char* layer = nullptr, const std::uint8_t* rgba = nullptr);

// A hash grid for many welds in a row onto the points of one layer of the open object.
class PointWeldGrid {
public:
    PointWeldGrid(const Drawing& drawing, const char* layer, double cellSize);
    // Nearest indexed point within the cell size, else a new point (indexed from then on).
    // 0 only for a non-finite position or an exhausted id counter.
    std::uint32_t find(Drawing& drawing, const glm::dvec3& position, const std::uint8_t* rgba = nullptr);
    // A line on the grid's layer between its two ends, each welded as `find` welds it; 0 when the ends weld into
    // one point or the line cannot be made, and then no point made for it is left behind without a user.
    std::uint32_t addLine(Drawing& drawing, const glm::dvec3& a, const glm::dvec3& b, const std::uint8_t* rgba = nullptr);
    double cellSize() const { return cell_; }

private:
    std::string layer_;
    double cell_ = 1e-9;
    std::uint32_t object_ = 0;
    // Per cell: point id and where it was in the point store (checked before use, so removals are safe).
    std::unordered_map<std::uint64_t, std::vector<std::array<std::uint32_t, 2>>> cells_;
};

// Every point of a drawing by position, for welds at one tolerance: kept beside a drawing that changes (the
// points an edit or an undo wrote are entered again), so a weld in a large drawing reads a few buckets instead
// of every point. An entry is checked against the drawing when read, so entries of points since moved or gone
// are passed over; a point is found where it is now as long as every point written since the index was made
// was entered.
class PointWeldIndex {
public:
    PointWeldIndex(const Drawing& drawing, double tolerance);
    // Enters the points at store positions [from, to).
    void enter(const Drawing& drawing, std::size_t from, std::size_t to);
    // What Drawing::weldPoint's walk finds at this tolerance: the nearest point of the open object (and of the
    // layer, when given, as a cut field) within the tolerance, the later one in the store on a tie; 0 for none.
    std::uint32_t nearest(const Drawing& drawing, const glm::dvec3& position, const char* layer) const;
    double tolerance() const { return tolerance_; }
    // Whether passed-over entries outnumber the points (a new index then reads less).
    bool worn(const Drawing& drawing) const { return entries_ > 2 * drawing.points.size() + 4096; }

private:
    double tolerance_ = 0.0;
    std::size_t entries_ = 0;
    // Per bucket: point id and where it was in the point store (checked before use).
    std::unordered_map<std::uint64_t, std::vector<std::array<std::uint32_t, 2>>> cells_;
};

// Key of a weld-grid cell from its integer coordinates (each cut to 21 bits).
std::uint64_t weldCellKey(std::int64_t x, std::int64_t y, std::int64_t z);
// Integer cell coordinate of a value (clamped far outside any drawing instead of overflowing).
std::int64_t weldCellCoord(double value, double cell);

// A flat display line as `drawingFromLines` reads it.
struct FlatLine {
    glm::dvec3 a{0.0};
    glm::dvec3 b{0.0};
    Rgba colour = kDefaultRgba;
    char layer[32] = {};
};

// A drawing of Lines with shared end points, welded within the tolerance (every layer together).
// Lines with a non-finite end are skipped.
Drawing drawingFromLines(const std::vector<FlatLine>& lines, double tolerance);

// The same from any record with fields a, b (three doubles), colour (four bytes) and layer (char[32]).
template <class LineLike>
Drawing drawingFromLines(const std::vector<LineLike>& lines, double tolerance)
{
    std::vector<FlatLine> flat(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            flat[i].a[c] = lines[i].a[c];
            flat[i].b[c] = lines[i].b[c];
        }
        for (int c = 0; c < 4; ++c) flat[i].colour[c] = lines[i].colour[c];
        setFixedText(flat[i].layer, lines[i].layer);
    }
    return drawingFromLines(flat, tolerance);
}

// Copies the listed entities with everything they depend on, moved by the offset.
std::vector<std::uint32_t> duplicateEntities(Drawing& drawing, const std::vector<std::uint32_t>& ids,
                                             const glm::dvec3& offset);

// Tool kinds of `addShapeFromPositions`.
enum ShapeKind : int {
    ShapeLine = 0,
    ShapeRectangle = 1,
    ShapeCircle3P = 2,
    ShapeCircleCentreRadius = 3,
    ShapeArc = 4,
    ShapePolyline = 6,
    ShapeSpline = 7,
    ShapePoint = 10,
};

// 1 when the shape was added, 0 when it could not be, -1 for a tool kind that makes no shape.
int addShapeFromPositions(Drawing& drawing, int toolKind, const std::vector<glm::dvec3>& positions,
                          const glm::dvec3& normal, const char* layer, const std::uint8_t* rgba);

}  // namespace zelt::draw
