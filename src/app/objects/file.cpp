/*
 * Cuts one object with everything inside it out of the live drawing, re-expresses it in the
 * object's own unscaled frame and writes the result as a project file. saveObjectFile fills a
 * scratch VrShared with the layers, the drawing from objectDrawing and the faces, then hands it to
 * the ordinary project writer. One FileFrame and one set of object ids serve drawing and faces
 * alike, so the drawing has to be built before the faces are picked. The live data is only read,
 * each list under its own mutex. The two request functions describe the file dialogs and start
 * them in the library folder.
 */
#include "app/objects/file.h"

#include <cmath>
#include <filesystem>
#include <unordered_set>

#include "platform/paths.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "scene/object_frame.h"
#include "scene/vr_shared.h"

namespace zelt {
namespace {

// The saved object's frame without its scale: the file holds the object as it stands, at rotation 0 and scale
// 1, so a placed copy has the size it had in the world.
struct FileFrame {
    glm::dvec3 pivot{0.0};
    // Orthonormal, so its transpose is its inverse. With the pivot at (10, 0, 0) and the object's
    // X axis along world Y, the world point (10, 2, 0) becomes (2, 0, 0) in the frame.
    draw::Mat3 r = draw::identity3();
    glm::dvec3 toFrame(const glm::dvec3& world) const { return draw::multiply(draw::transpose(r), world - pivot); }
    // For directions: only the rotation is undone, since a normal has no position to subtract a
    // pivot from.
    glm::dvec3 turnBack(const glm::dvec3& v) const { return draw::multiply(draw::transpose(r), v); }
};

// Builds the file's drawing from copies and leaves d as it is. `tree` is also a result: it
// receives the ids of the object and all objects inside it, and the caller chooses the faces with
// it.
draw::Drawing objectDrawing(const draw::Drawing& d, std::uint32_t objectId, const FileFrame& frame,
                            std::unordered_set<std::uint32_t>& tree)
{
    draw::Drawing out;
    for (std::uint32_t id : d.objectSubtree(objectId)) tree.insert(id);
    std::unordered_set<std::uint32_t> defs;
    for (const draw::Object& live : d.objects) {
        if (!tree.count(live.id)) continue;
        draw::Object o = live;
        if (o.id == objectId) {
            o.pv = glm::dvec3(0.0);
            o.rt = glm::dvec3(0.0);
            o.sc = glm::dvec3(1.0);
        } else {
            // An inner object keeps its place relative to the saved one: its pivot goes through
            // the frame, and its rotation and scale are split again from its linear part with the
            // frame's rotation taken off.
            o.pv = frame.toFrame(live.pv);
            const draw::Mat3 linear = draw::multiply(draw::transpose(frame.r), draw::objectFrame(live).linear());
            glm::dvec3 degrees, scale;
            const glm::dvec3 hints = live.sc;
            if (draw::decomposeRotationScale(linear, &hints, degrees, scale)) {
                o.rt = degrees;
                o.sc = scale;
            }
        }
        out.objects.push_back(o);
        // Linked copies share one definition id. The insert succeeds only for the first of them,
        // so two copies with the same df write one definition.
        if (o.df && defs.insert(o.df).second)
            if (const draw::Def* def = d.findDef(o.df)) out.defs.push_back(*def);
    }
    for (const draw::DrawPoint& live : d.points) {
        if (live.ob == 0 || !tree.count(live.ob)) continue;
        draw::DrawPoint p = live;
        p.p = frame.toFrame(live.p);
        // The saved object's own frame is the file's: its points' local coordinates are their positions.
        if (p.ob == objectId) {
            // Points of inner objects keep the lc they were copied with; only the outermost
            // object's own points are rewritten.
            p.lc = p.p;
            p.f |= draw::kPointLocalValid;
        }
        out.points.push_back(p);
    }
    // A frame with the rotation alone. Taking a text frame into it and back out through the
    // identity leaves exactly that rotation removed.
    draw::ObjectFrame turn;
    turn.r = frame.r;
    const draw::ObjectFrame identity;
    for (const draw::Entity& live : d.entities) {
        if (live.ob == 0 || !tree.count(live.ob)) continue;
        draw::Entity e = live;
        // The test relies on the order of the kinds in the enum: those from KindEllipse to
        // KindLeader carry a text frame, the others just a radius and a normal.
        if (e.k >= draw::KindEllipse && e.k <= draw::KindLeader) {
            draw::TextFrameLocal local = draw::textFrameToLocal(turn, live);
            draw::textFrameToWorld(identity, local, e);
        } else {
            draw::normalRadiusToLocal(frame.r, glm::dvec3(1.0), live.r, live.n, e.r, e.n);
        }
        out.entities.push_back(e);
    }
    // The ids are copied unchanged, so the counter comes along, to keep later ids clear of them.
    out.nextId = d.nextId;
    // The lists were filled directly, so the index is built once they are complete.
    out.rebuildIndex();
    return out;
}

}  // namespace

// The locks are taken one after another, never nested, and none is held while the text is made and
// written. On false, `message` gives the reason.
bool saveObjectFile(VrShared& live, std::uint32_t objectId, const std::string& path, std::string& message)
{
    VrShared scratch;
    {
        std::lock_guard lock(live.layersMutex);
        scratch.layers = live.layers;
    }
    std::unordered_set<std::uint32_t> tree;
    FileFrame frame;
    {
        std::lock_guard lock(live.stateMutex);
        const draw::Object* o = live.drawing.findObject(objectId);
        if (!o) {
            message = "no such object";
            return false;
        }
        frame.pivot = o->pv;
        frame.r = draw::rotationFromEulerDeg(o->rt);
        scratch.drawing = objectDrawing(live.drawing, objectId, frame, tree);
    }
    {
        std::lock_guard lock(live.facesMutex);
        for (const Face& f : live.faces) {
            if (f.objectId == 0 || !tree.count(f.objectId)) continue;
            Face copy = f;
            for (glm::dvec3& v : copy.vertices) v = frame.toFrame(v);
            // The normal turns with the positions, so a placed copy's face faces the way its outline does.
            copy.normal = frame.turnBack(f.normal);
            // The saved face stands on its own vertices, with no tie to drawing points.
            copy.cornerPointIds.clear();
            scratch.faces.push_back(std::move(copy));
        }
    }
    std::string text;
    ProjectSaveInputs inputs;
    saveProjectJson(text, scratch, inputs);
    std::string error;
    if (!writeProjectFile(path, text, error)) {
        message = "cannot write " + path + " -- " + error;
        return false;
    }
    message = "Object saved to " + path;
    return true;
}

namespace {

// The library folder when it is there; otherwise the dialog starts where the user last was.
std::filesystem::path libraryFolder()
{
    std::filesystem::path folder = platform::executableDir() / "objects";
    // With an error code a failed check returns false instead of throwing, so an unreadable folder
    // counts as a missing one.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) folder.clear();
    return folder;
}

}  // namespace

ui::FileDialogRequest saveObjectRequest(const std::string& objectName)
{
    return {"Save the object to the library", {{"ZELTA object (*.zeltobj)", "*.zeltobj"}}, true, "zeltobj",
            objectName, libraryFolder()};
}

ui::FileDialogRequest insertObjectRequest()
{
    return {"Insert an object from the library", {{"ZELTA object (*.zeltobj)", "*.zeltobj"}}, false, "zeltobj", "",
            libraryFolder()};
}

}  // namespace zelt
