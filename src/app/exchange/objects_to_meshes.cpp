#include <mutex>

#include "app/app.h"
#include "scene/vr_shared.h"
#include "app/exchange/mesh_exchange.h"
#include "app/objects/edits.h"
#include "scene/drawing.h"

namespace zelt {

MeshExchange::MeshExchange(App& app) : blender(app), app_(app) {}

void MeshExchange::objectsToMeshes(bool onlySelected, std::vector<ObjectMesh>& out)
{
    out.clear();
    objectsToMeshes(onlySelected, [&](ObjectMesh& m) { out.push_back(std::move(m)); });
}

void MeshExchange::objectsToMeshes(bool onlySelected, const std::function<void(ObjectMesh&)>& each)
{
    // A face goes to an object by its corner points: faces just read or made this frame find theirs first, as
    // the frame does before anything else uses them.
    app_.shared.syncFacesToPoints();
    std::unordered_set<std::uint32_t> chosen;
    if (onlySelected)
        for (std::uint32_t id : app_.objectEdits.selectedObjects()) {
            std::lock_guard state(app_.shared.stateMutex);
            for (std::uint32_t member : app_.shared.drawing.objectSubtree(id)) chosen.insert(member);
            chosen.insert(id);
        }
    std::unordered_map<std::string, draw::Rgba> layerColours;
    {
        std::lock_guard layers(app_.shared.layersMutex);
        for (const Layer& l : app_.shared.layers) layerColours[l.name] = {l.r, l.g, l.b, l.a};
    }
    std::lock_guard state(app_.shared.stateMutex);
    std::lock_guard faces(app_.shared.facesMutex);
    forEachObjectMesh(app_.shared.drawing, app_.shared.faces, layerColours, onlySelected ? &chosen : nullptr, each);
}

}  // namespace zelt
