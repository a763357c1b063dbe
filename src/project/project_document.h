#pragma once
// The project document: one JSON text that carries the drawing, the scene state, the cloud references and
// every setting. saveProjectJson builds it from the shared scene state; loadProjectJson reads it back into the
// scene (loading) or into a JoinStore (joining). Object files use the same pair with a scene of their own.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/progress.h"
#include "scene/control_point.h"
#include "scene/dimension.h"
#include "scene/drawing.h"
#include "scene/layer.h"
#include "scene/line_record.h"
#include "scene/surface3d.h"

namespace zelt::pack {
class PackFile;
}

namespace zelt {

class VrShared;

// The six project information texts ("meta").
struct ProjectInfo {
    std::string project, client, site, job, surveyor, notes;
    bool empty() const
    {
        return project.empty() && client.empty() && site.empty() && job.empty() && surveyor.empty() &&
               notes.empty();
    }
};

// What a join reads instead of the scene.
struct JoinStore {
    std::vector<Layer> layers;
    std::vector<LineRecord> lines;
    draw::Drawing drawing;
    std::vector<Face> faces;
    std::vector<Surface3d> surfaces;
    std::vector<Dimension> dimensions;
    std::vector<ControlPoint> controlPoints;
};

struct ContourLines;

// The contour set's member, left out of a document made on the UI thread for the save's worker to put in: the
// set (held, never changed) and where its member goes. putLaterContours makes the document saveProjectJson
// makes at once, byte for byte.
struct LaterContours {
    std::shared_ptr<const ContourLines> set;
    std::size_t at = 0;
};

// The writer's inputs besides the scene; absent lists and texts are simply not written.
struct ProjectSaveInputs {
    std::string projectPath;  // relative cloud paths are made against its folder
    std::string layout;
    std::string cloudPath;
    std::string sections;
    const ProjectInfo* info = nullptr;
    std::string panels;
    const std::vector<std::string>* cloudPaths = nullptr;
    const std::vector<std::string>* cloudStates = nullptr;
    const std::vector<std::uint8_t>* thumbnail = nullptr;
    std::string packPath;
    std::string analysisSettings;  // "betaPanel"
    // An autosave's copy: marked near the start of the document, where a look at its first bytes finds it.
    bool autosave = false;
    // When given, the contour set is taken here instead of written (see LaterContours).
    LaterContours* laterContours = nullptr;
};

// The reader's outputs besides the scene; each null output is neither read nor filled.
struct ProjectLoadRequest {
    std::string* layout = nullptr;
    std::string* cloudPath = nullptr;
    std::string* sections = nullptr;
    ProjectInfo* info = nullptr;
    std::string* panels = nullptr;
    ProgressFn progress;
    std::vector<std::string>* cloudPaths = nullptr;
    std::vector<std::string>* cloudStates = nullptr;
    bool join = false;
    JoinStore* joinStore = nullptr;  // required when joining
    std::shared_ptr<pack::PackFile>* pack = nullptr;
    std::string* analysisSettings = nullptr;
    // An open's faces are published linked to the drawing's points (the load job, off the UI thread); else as
    // read, for the next syncFacesToPoints.
    bool linkFaces = false;
    // Called on the reader before each step of an open's publication worked out away from the scene's locks
    // (the drawing's, kIndexPointsStep, then, once the drawing is in, kLinkFacesStep); tests look at the scene there.
    std::function<void(const char* step)> beforeStep;
};

inline constexpr const char* kIndexPointsStep = "indexing the points for the faces";
inline constexpr const char* kLinkFacesStep = "linking the faces";

// What the reader mended or refused on the way: one sentence per kind of problem, for the user.
struct ProjectLoadReport {
    std::vector<std::string> notes;
    // The document was not read as written (records dropped, ids renumbered, values refused): the project
    // counts as changed, and saving it under a new name keeps the original file.
    bool changed = false;
    std::size_t droppedRecords = 0;
    // Stored paths that name another computer (\\host\share, //host/share, URLs); they are not opened without
    // the user's consent: the resolved cloud path is left empty, a cloud list entry keeps its place as an
    // empty string, and such a pack is not opened.
    std::vector<std::string> pathsNeedingConsent;
};

// Builds the whole document; returns result.
std::string& saveProjectJson(std::string& result, VrShared& scene, const ProjectSaveInputs& inputs);
// Writes the contour set's member into a document saveProjectJson left it out of; false when the set's record
// could not be made (the document is then as saveProjectJson would have made it: without the member).
bool putLaterContours(std::string& document, const LaterContours& later);

// Reads the document of a project pack or plain file. False with one sentence in error only when the text
// cannot be obtained or is not a JSON document; the scene is then unchanged.
bool loadProjectJson(const std::string& path, VrShared& scene, const ProjectLoadRequest& request,
                     std::string& error, ProjectLoadReport* report = nullptr);
// The same from text already in memory; path names the document in sentences and anchors relative paths.
bool loadProjectText(std::string_view text, const std::string& path, VrShared& scene,
                     const ProjectLoadRequest& request, std::string& error, ProjectLoadReport* report = nullptr,
                     const std::shared_ptr<pack::PackFile>& openedPack = nullptr);

}  // namespace zelt
