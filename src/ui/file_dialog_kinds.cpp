/*
 * Builds the FileDialogRequest values handed to FileDialog. Each function returns a fresh value
 * and keeps no state, so a caller may alter its copy before opening the dialog. The braced lists
 * follow the struct's field order (title, filters, save, defaultExtension, initialName,
 * startFolder), so a field inserted in the middle of the struct would shift the values here. The
 * flags after startFolder keep their defaults unless a function sets them on a named value. The
 * disk is touched only by pickFolderRequest, which looks for an existing start folder.
 */
#include "ui/file_dialog_kinds.h"

namespace zelt::ui {
namespace {

const FileFilter kAllFiles{"All files (*.*)", "*.*"};
// An octree is picked through its metadata.json, hence the one whole name among the wildcards.
// openAnyRequest repeats the extensions in its own point-cloud filter, so a new format has to be
// added in both places.
const char* const kCloudPatterns = "metadata.json;*.las;*.laz;*.e57;*.ply;*.pts;*.ptx;*.rcp;*.rcs;*.txt;*.xyz;*.csv;*.asc";

}  // namespace

FileDialogRequest openAnyRequest()
{
    // The appended text starts with a semicolon because the cloud patterns end without one;
    // otherwise "*.asc*.zelta" would become a single pattern.
    FileDialogRequest r{"Open -- point clouds, projects, drawings (pick as many as you like)",
            {{"Everything ZELTA can open", std::string(kCloudPatterns) + ";*.zelta;*.json;*.dxf"},
             {"Point clouds (LAS, LAZ, E57, PLY, PTS, PTX, ReCap, text)",
              "*.las;*.laz;*.e57;*.ply;*.pts;*.ptx;*.rcp;*.rcs;*.txt;*.xyz;*.csv;*.asc"},
             {"ZELTA projects (*.zelta, *.json)", "*.zelta;*.json"},
             {"DXF drawing (*.dxf)", "*.dxf"},
             kAllFiles},
            false, "", "", {}};
    // Goes with openMany, whose callback receives a list of paths.
    r.multiple = true;
    return r;
}

FileDialogRequest openCloudRequest()
{
    // The metadata filter is a whole name, so other JSON files stay hidden under it.
    return {"Select a point cloud (octree, LAS/LAZ, E57, PLY, PTS/PTX or ReCap)",
            {{"Point cloud (all supported)", kCloudPatterns},
             {"Octree metadata (metadata.json)", "metadata.json"},
             {"LAS / LAZ (*.las, *.laz)", "*.las;*.laz"},
             {"E57 scans (*.e57)", "*.e57"},
             {"PLY point clouds (*.ply)", "*.ply"},
             kAllFiles},
            false, "", "", {}};
}

FileDialogRequest openProjectRequest()
{
    return {"Open ZELTA project",
            {{"ZELTA projects (*.zelta, *.json)", "*.zelta;*.json"},
             {"ZELTA project (*.zelta)", "*.zelta"},
             {"Legacy project (*.json)", "*.json"},
             kAllFiles},
            false, "", "", {}};
}

FileDialogRequest openDxfRequest()
{
    return {"Select a DXF drawing", {{"DXF drawing (*.dxf)", "*.dxf"}, kAllFiles}, false, "", "", {}};
}

FileDialogRequest pickFolderRequest(const std::string& title, const std::filesystem::path& startFolder)
{
    FileDialogRequest request;
    request.title = title.empty() ? std::string("Select a folder") : title;
    // A folder a job is still to make starts the picker in the nearest folder above it that exists.
    std::error_code ec;
    // With /data/jobs/new where only /data exists, three folders are tested and the picker starts
    // in /data. A test that fails counts as "not a folder" and the walk goes on; a path to a file
    // leads to its parent.
    for (std::filesystem::path folder = startFolder; !folder.empty(); folder = folder.parent_path()) {
        if (std::filesystem::is_directory(folder, ec)) {
            request.startFolder = folder;
            break;
        }
        // A root is its own parent, so without this stop a root that is not available would loop
        // forever. A relative path ends by becoming empty, and startFolder then stays empty.
        if (folder == folder.parent_path()) break;
    }
    request.folders = true;
    return request;
}

FileDialogRequest saveProjectRequest(const std::string& initialName, const std::filesystem::path& startFolder)
{
    // The JSON filter changes what is listed, not what is written: a name ending in .json still
    // gets the default extension through the flag below.
    FileDialogRequest request{"Save ZELTA project",
                              {{"ZELTA project (*.zelta)", "*.zelta"}, {"Legacy project (*.json)", "*.json"}, kAllFiles},
                              true, "zelta", initialName, startFolder};
    request.alwaysDefaultExtension = true;  // a project is always saved as a pack
    return request;
}

FileDialogRequest saveCloudRequest(const std::string& initialName)
{
    // The default goes to a name without an extension; one ending in .rcp keeps it, since
    // alwaysDefaultExtension stays false.
    return {"Save Point Cloud",
            {{"LAS point cloud (*.las)", "*.las"}, {"Autodesk ReCap project (*.rcp)", "*.rcp"}},
            true, "las", initialName, {}};
}

FileDialogRequest saveDxfRequest(const std::string& initialName)
{
    return {"Export DXF", {{"DXF drawing (*.dxf)", "*.dxf"}}, true, "dxf", initialName, {}};
}

FileDialogRequest saveSurfaceMeshRequest(const std::string& initialName)
{
    return {"Export mesh",
            {{"Mesh files (*.obj, *.stl, *.ply, *.glb)", "*.obj;*.stl;*.ply;*.glb"},
             {"Wavefront OBJ (*.obj)", "*.obj"},
             {"STL (*.stl)", "*.stl"},
             {"PLY (*.ply)", "*.ply"},
             {"glTF binary (*.glb)", "*.glb"}},
            true, "obj", initialName, {}};
}

FileDialogRequest saveLandXmlRequest(const std::string& initialName)
{
    return {"Export LandXML", {{"LandXML (*.xml)", "*.xml"}}, true, "xml", initialName, {}};
}

FileDialogRequest saveReportRequest(const std::string& initialName)
{
    // "totals" becomes "totals.txt", while "totals.csv" stays as typed.
    return {"Save report", {{"Text or CSV (*.txt, *.csv)", "*.txt;*.csv"}}, true, "txt", initialName, {}};
}

FileDialogRequest savePngRequest(const std::string& initialName)
{
    return {"Save PNG image", {{"PNG image (*.png)", "*.png"}}, true, "png", initialName, {}};
}

FileDialogRequest saveBigTiffRequest(const std::string& initialName)
{
    return {"Save BigTIFF orthophoto", {{"BigTIFF image (*.tif)", "*.tif;*.tiff"}}, true, "tif", initialName, {}};
}

}  // namespace zelt::ui
