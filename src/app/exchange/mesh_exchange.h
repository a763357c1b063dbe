#pragma once
// The exchange part: the drawing's objects as meshes, the Export mesh and Import mesh windows with the export
// and import they run, and the Blender link (blender_link.h). It calls the objects part (selection), the cloud
// list (layers) and the panel host (file dialogs).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/exchange/blender_link.h"
#include "model/object_meshes.h"

namespace zelt {

class App;
struct MeshReadOptions;

class MeshExchange {
public:
    explicit MeshExchange(App& app);

    // The shown objects (with onlySelected, the selected ones and everything nested in them) as meshes, read
    // under the drawing's state and face locks.
    void objectsToMeshes(bool onlySelected, std::vector<ObjectMesh>& out);
    // The same meshes handed to `each` one by one (under those locks) and dropped after.
    void objectsToMeshes(bool onlySelected, const std::function<void(ObjectMesh&)>& each);

    // ---- export ----
    // Writes the objects into one mesh file of the type the path's extension names; message is set in every case.
    bool exportMeshes(const std::string& path, bool onlySelected, std::string& message);
    void runMeshExport();
    void drawMeshExport();
    bool meshExportOpen = false;
    bool meshExportSelectedOnly = false;
    bool meshExportLocalOrigin = true;

    // ---- import ----
    // The file's meshes as objects of the drawing (one undo step); false with the drawing unchanged.
    bool importMeshes(const std::string& path, std::string& error);
    void importMeshPick();
    void drawMeshImport();
    MeshReadOptions meshReadOptions() const;
    std::int32_t meshImportUnits = 0;
    std::int32_t meshImportUpAxis = 0;
    std::int32_t meshImportPlacement = 0;
    std::int32_t meshImportMaxFaces = 100000;
    bool meshImportJoinFlat = true;
    bool meshImportOneObject = false;
    bool meshImportOpen = false;
    bool meshImportReread = false;
    bool meshImportFirstRead = true;
    bool meshImportTooBig = false;
    bool meshImportNotObj = false;
    std::string meshImportPath;
    std::string meshImportFacts;
    std::string meshImportError;

    // The Blender link, its window and its pump.
    BlenderLink blender;

private:
    void readImportFacts();
    App& app_;
};

// The file-system extension of the path without its dot, lower-cased; empty when there is none.
std::string pathExtensionLower(const std::string& path);

}  // namespace zelt
