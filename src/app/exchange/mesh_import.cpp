// A mesh file's meshes brought into the drawing as objects: reduced when heavy, flat triangles joined, put where
// the file says (or at the cursor or the middle of the view), a layer per material, one undo step.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/common/view_picture.h"
#include "app/document/document.h"
#include "cad/cad_console.h"
#include "render/view_camera.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/exchange/mesh_exchange.h"
#include "model/mesh_exchange.h"
#include "app/meshes/runner.h"
#include "app/objects/edits.h"
#include "app/common/view_maths.h"
#include "model/mesh_cleanup.h"
#include "model/mesh_copies.h"
#include "model/mesh_geom.h"
#include "scene/drawing.h"
#include "scene/object_batch.h"

namespace zelt {

namespace {

// Takes the file's mesh over rather than copying it: a big file's mesh is not held twice.
MeshGeom geomOf(ModMesh&& m)
{
    // The vertices must be moved first, because the range check for edges looks at their new
    // place. Edges with an end out of range are dropped here; faces are passed on unchecked, and
    // keepDrawableFaces sorts them out.
    MeshGeom g;
    g.verts = std::move(m.vertices);
    const auto valid = [&](std::int32_t i) { return i >= 0 && std::size_t(i) < g.verts.size(); };
    g.faces = std::move(m.faces);
    for (const auto& e : m.edges)
        if (valid(e[0]) && valid(e[1])) g.edges.emplace_back(e[0], e[1]);
    m = ModMesh();
    return g;
}

// The faces meshToDrawing turns into Face records (three or more corners, all in range), with their materials.
void keepDrawableFaces(MeshGeom& g, std::vector<std::int32_t>& materials)
{
    // A face without a material entry gets -1, which stands for no material. From here on both
    // lists have the same length.
    materials.resize(g.faces.size(), -1);
    std::size_t out = 0;
    for (std::size_t i = 0; i < g.faces.size(); ++i) {
        const auto& f = g.faces[i];
        bool ok = f.size() >= 3;
        for (std::int32_t v : f) ok = ok && v >= 0 && std::size_t(v) < g.verts.size();
        if (!ok) continue;
        // Kept faces slide down over the dropped ones in place, in their old order, and their
        // materials go with them. Of a quad, a two-cornered face and a triangle with materials 0,
        // 1, 2, the quad and the triangle remain with 0 and 2. The test avoids moving a face onto
        // itself.
        if (out != i) {
            g.faces[out] = std::move(g.faces[i]);
            materials[out] = materials[i];
        }
        ++out;
    }
    g.faces.resize(out);
    materials.resize(out);
}

// The most frequent entry (-1 counts); the smallest value on a tie.
std::int32_t mostFrequent(const std::vector<std::int32_t>& values)
{
    // The map runs through its keys in ascending order and only a strictly larger count replaces
    // the best, which is what settles ties: 2, 0, 2, 0 gives 0. An empty list gives -1.
    std::map<std::int32_t, std::size_t> counts;
    for (std::int32_t v : values) ++counts[v];
    std::int32_t best = -1;
    std::size_t bestCount = 0;
    for (const auto& [v, n] : counts)
        if (n > bestCount) best = v, bestCount = n;
    return best;
}

// Bounds that start inside out, so the first point grown into them sets both corners. While any is
// false the corners mean nothing. With corners (0, 0, 5) and (4, 2, 9) the bottom centre is (2, 1,
// 5).
struct Box {
    glm::dvec3 lo{std::numeric_limits<double>::max()}, hi{std::numeric_limits<double>::lowest()};
    bool any = false;
    void grow(const glm::dvec3& p)
    {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
        any = true;
    }
    glm::dvec3 bottomCentre() const { return {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, lo.z}; }
};

std::string cutBytes(const std::string& text, std::size_t n) { return text.size() > n ? text.substr(0, n) : text; }

std::string fileNameOf(const std::string& path)
{
    // Both kinds of slash count, whatever the platform.
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One mesh on its way into the drawing. Entry i of materials belongs to face i of geom, so a step
// that drops, joins or reorders faces must do the same to materials.
struct PreparedMesh {
    std::string name;
    MeshGeom geom;
    std::vector<std::int32_t> materials;
};

}  // namespace

MeshReadOptions MeshExchange::meshReadOptions() const
{
    // The order is that of the units list in the import window: choice 3, inches, gives 0.0254.
    // The clamp keeps a value outside the list from reading past the table.
    static constexpr double kScales[] = {1.0, 0.001, 0.01, 0.0254, 0.3048};
    MeshReadOptions options;
    options.scale = kScales[std::clamp(meshImportUnits, 0, 4)];
    // The window's choices 0, 1, 2 become -1 for automatic, 0 for Z up and 1 for Y up.
    options.upAxis = meshImportUpAxis - 1;
    return options;
}

// Reads and prepares the meshes, places them, settles their layers and then inserts everything
// through a single runMeshOp. Both returns with false come before the first change to the program,
// the adding of layers included; keep new checks that can fail above that point.
bool MeshExchange::importMeshes(const std::string& path, std::string& error)
{
    MeshFileContents contents;
    if (!readMeshFile(path, meshReadOptions(), contents, error)) return false;

    std::vector<PreparedMesh> meshes;
    bool reduced = false;
    for (ImportedMesh& imported : contents.meshes) {
        PreparedMesh m;
        m.name = imported.name;
        m.geom = geomOf(std::move(imported.mesh));
        m.materials = std::move(imported.faceMaterials);
        keepDrawableFaces(m.geom, m.materials);
        if (m.geom.faces.size() > std::size_t(meshImportMaxFaces)) {
            // Reduction makes new faces that no longer match the old material entries. So the most
            // frequent material is found beforehand and given to the whole mesh. With 400000 faces
            // and a limit of 100000 the ratio is 0.25.
            const std::int32_t material = mostFrequent(m.materials);
            decimateMesh(m.geom, double(meshImportMaxFaces) / double(m.geom.faces.size()));
            m.materials.assign(m.geom.faces.size(), material);
            reduced = true;
        }
        if (meshImportJoinFlat) mergeCoplanarRegions(m.geom, &m.materials, 0.9999999, 0.00001);
        // Reducing and joining may leave faces that cannot be drawn. They must go before
        // insertion, where materials are matched to the new Face records by position alone.
        keepDrawableFaces(m.geom, m.materials);
        meshes.push_back(std::move(m));
    }

    Box all;
    for (const PreparedMesh& m : meshes)
        for (const glm::dvec3& v : m.geom.verts) all.grow(v);
    if (!all.any) {
        error = "no vertices";
        return false;
    }

    glm::dvec3 shift(0.0);
    if (meshImportPlacement == 0) {
        // The published shift is added when the file records an origin or its low corner lies more
        // than 20000 from zero in x or y. A low x of 25000 is enough; a small mesh without a
        // recorded origin stays at its own coordinates.
        const bool far = std::abs(all.lo.x) > 20000 || std::abs(all.lo.y) > 20000;
        if ((contents.hasOrigin || far) && app_.shared.publishedShiftSet.load())
            for (int c = 0; c < 3; ++c) shift[c] = app_.shared.publishedShift[std::size_t(c)].load();
    } else {
        // If the cursor was asked for but never placed, the middle of the view is used, provided
        // there is a current cloud. With neither, the target stays zero and the bottom centre goes
        // to the origin.
        glm::dvec3 target(0.0);
        if (meshImportPlacement == 1 && app_.document.cursorPlaced)
            target = {app_.document.cursor[0], app_.document.cursor[1], app_.document.cursor[2]};
        else if (app_.cloudList.current)
            target = renderToWorld(app_.document.picture.frame(), app_.cloudList.current.get(), app_.document.picture.camera().orbitCentre);
        // One shift serves all the meshes, so they keep their places relative to each other. A
        // bottom centre of (2, 1, 5) and a target of (10, 10, 0) give (8, 9, -5).
        shift = target - all.bottomCentre();
    }
    if (shift != glm::dvec3(0.0))
        for (PreparedMesh& m : meshes)
            for (glm::dvec3& v : m.geom.verts) v += shift;

    if (meshImportOneObject && meshes.size() >= 2) {
        PreparedMesh merged;
        merged.name = pathStem(fileNameOf(path));
        for (PreparedMesh& m : meshes) {
            // The count is taken before this mesh's vertices are appended, since it is what its
            // indices move by. After a first mesh of 8 vertices, the face {0, 1, 2} of the second
            // becomes {8, 9, 10}. Faces and materials are appended in the same order and so stay
            // matched.
            const std::int32_t base = std::int32_t(merged.geom.verts.size());
            merged.geom.verts.insert(merged.geom.verts.end(), m.geom.verts.begin(), m.geom.verts.end());
            for (auto& f : m.geom.faces) {
                for (std::int32_t& i : f) i += base;
                merged.geom.faces.push_back(std::move(f));
            }
            for (const auto& [a, b] : m.geom.edges) merged.geom.edges.emplace_back(a + base, b + base);
            merged.materials.insert(merged.materials.end(), m.materials.begin(), m.materials.end());
            m = PreparedMesh();  // merged: not held twice while the rest are
        }
        meshes.clear();
        meshes.push_back(std::move(merged));
    }

    std::string defaultLayer = "0";
    {
        // The layer list is read under its mutex and the name copied out, so the lock ends with
        // this block. An active index outside the list leaves layer "0".
        std::lock_guard lock(app_.shared.layersMutex);
        const int index = app_.shared.activeLayer.load();
        if (index >= 0 && std::size_t(index) < app_.shared.layers.size())
            defaultLayer = app_.shared.layers[std::size_t(index)].name;
    }
    std::vector<std::string> materialLayers;
    // Every material adds exactly one entry, an unnamed one too, so a material's index serves
    // directly as the index into materialLayers.
    for (const MeshMaterial& material : contents.materials) {
        if (material.name.empty()) {
            materialLayers.push_back(defaultLayer);
            continue;
        }
        // The name is cut once, and the cut form is used both for the layer and for the faces put
        // on it, so the two agree.
        const std::string layer = cutBytes(material.name, 31);
        app_.cloudList.findOrAddLayer(layer, material.rgba);
        materialLayers.push_back(layer);
    }
    const auto layerOfMaterial = [&](std::int32_t material) {
        return material >= 0 && std::size_t(material) < materialLayers.size() ? materialLayers[std::size_t(material)]
                                                                               : defaultLayer;
    };

    std::vector<std::uint32_t> made;
    std::size_t facesAdded = 0;
    const auto insert = [&](draw::Drawing& d, std::vector<Face>& faces, std::uint32_t) {
        // No object may be open while the meshes go in; the former value is put back after the
        // loop. Inside the loop, leave a mesh with continue, not return, or that step is skipped.
        const std::uint32_t open = d.openObject;
        d.openObject = 0;
        draw::ObjectBatch batch(d);  // a file of many objects costs each object, not each object times the drawing
        for (PreparedMesh& m : meshes) {
            const std::string layer = layerOfMaterial(mostFrequent(m.materials));
            // The faces from this index on are those of the present mesh; materials, the object id
            // and the count all go by it.
            const std::size_t first = faces.size();
            Box box;
            for (const glm::dvec3& v : m.geom.verts) box.grow(v);
            const glm::dvec3 pivot = box.bottomCentre();
            // The records name their object as they go in, with their coordinates local to its pivot, and the
            // object follows them as the next id: no walk over the drawing to learn which points it may take.
            MeshRecords records = meshRecords(m.geom, layer.c_str(), kMeshLineRgba, kMeshFaceColour);
            // An object is planned only if there are lines, the pivot is finite and the id range
            // has room for the records and the object. Otherwise the owner is 0 and no pivot is
            // passed. With nextId at 100 and 12 ids for the records, the owner is 112.
            const bool lines = !records.lines.empty() && isFinite(pivot) && d.nextId != 0 &&
                               std::uint64_t(d.nextId) + records.ids + 2 < 0xFFFFFFFFull;
            const std::uint32_t owner = lines ? d.nextId + records.ids : 0;
            std::vector<std::uint32_t> lineIds;
            writeMeshRecords(d, faces, std::move(records), owner, lines ? &pivot : nullptr, &lineIds, nullptr);
            for (std::size_t k = 0; first + k < faces.size() && k < m.materials.size(); ++k) {
                const std::int32_t material = m.materials[k];
                // Faces without a valid material keep the layer the records were made with, which
                // is that of the mesh's most frequent material.
                if (material < 0 || std::size_t(material) >= contents.materials.size()) continue;
                Face& face = faces[first + k];
                std::snprintf(face.layer, sizeof face.layer, "%s", materialLayers[std::size_t(material)].c_str());
                if (contents.materials[std::size_t(material)].hasColour) {
                    face.colour = contents.materials[std::size_t(material)].rgba;
                    face.colourByLayer = 1;
                }
            }
            // Counted before the object is made, so that faces which end up without an object are
            // in the reported total too.
            facesAdded += faces.size() - first;
            // Written into the drawing: the mesh's own room goes before the next mesh and the publication.
            m.geom = MeshGeom();
            m.materials = {};
            // With no line ids there is nothing to build an object over: the faces stay in the
            // drawing, and the mesh is missing from the reported number of objects.
            if (lineIds.empty()) continue;
            const std::uint32_t id = batch.createOverNewMembers(*d.findEntity(lineIds.front()),
                                                                cutBytes(m.name.empty() ? "Mesh" : m.name, 60).c_str(), pivot);
            if (id == 0) continue;
            if (draw::Object* o = d.findObject(id)) std::snprintf(o->li, sizeof o->li, "%s", layer.c_str());
            for (std::size_t f = first; f < faces.size(); ++f) faces[f].objectId = id;
            made.push_back(id);
        }
        d.openObject = open;
        mesh::Result result;
        result.ok = true;
        return result;
    };
    // The insertion fills made and facesAdded through its references, so the selection and the
    // message below must come after this call.
    runMeshOp(app_.document.history, app_.shared, insert, true);

    // When no object was made, the user's selection is left as it was.
    if (!made.empty()) app_.objectEdits.selectObjects(made);
    char text[512];
    std::snprintf(text, sizeof text, "Imported %s: %zu object(s), %zu faces%s%s", fileNameOf(path).c_str(), made.size(),
                  facesAdded, reduced ? " (reduced to fit)" : "",
                  contents.hasOrigin && meshImportPlacement == 0 ? ", put back at its recorded origin" : "");
    app_.shared.setStatus(text);
    return true;
}

}  // namespace zelt
