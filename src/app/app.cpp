// App's constructor and its small shared operations.
#include "app/app.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/panels/host.h"
#include "app/project/flow.h"
#include "cad/cad_console.h"
#include "cad/cad_link.h"
#include "cloud/loaded_octree.h"
#include "platform/utf8_path.h"
#include "platform/child_process.h"
#include "platform/memory_info.h"
#include "project/autosave_text.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include "app/common/text.h"

#include "cloud/scans/work_folders.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstring>

namespace zelt {

// Each part is made bound to the App that owns it (the parts' own folders make them: app_owned.cpp).
namespace {

// These names are also the keys panelShown and setPanelShown look up by exact spelling, so a name
// changed here must change at its callers too. All of them start shown.
const char* const kDockPanels[] = {"Open",         "View VR",         "View 3D",    "Draw / Edit",
                                   "Work plane",   "Point cloud edit", "Registration", "Controls",
                                   "Section",      "Layers",          "Control points", "Geometric features",
                                   "Properties",   "Beta tools",      "Debug options", "VR mirror",
                                   "Spectator 3D", "Command line"};

}  // namespace

void App::formSettingsPaths()
{
    // The settings files live beside the executable.
    cloudList.recentCloudsPath = platform::besideExecutable("zelta_recent.txt");
    project.recentProjectsPath = platform::besideExecutable("zelta_recent_projects.txt");
    panelHost.guiColoursPath = platform::besideExecutable("zelta_colors.txt");
    panelHost.scalesPath = platform::besideExecutable("zelta_scales.txt");
    panelHost.layoutsPath = platform::besideExecutable("zelta_layouts.txt");
    panelHost.workspacesPath = platform::besideExecutable("zelta_workspaces.txt");
    panelHost.recentFoldersPath = platform::besideExecutable("zelta_recent_folders.txt");
    project.defaultProjectPath = platform::besideExecutable("zelta_default.json");
    commands.draftingPath = platform::besideExecutable("zelta_drafting.txt");
    // The target has to be formed first: the copy and the UTF-8 path below are both taken from it,
    // and all three must name the same file.
    project.autosaveTarget = project.untitledAutosaveTarget();
    project.autosaveTargetCopy = project.autosaveTarget;
    project.untitledAutosavePath = utf8Of(project.autosaveTarget);
    project.autosaveSettingsPath = platform::besideExecutable("zelta_autosave.txt");
}

// Construction follows the order of the members in app.h, whatever the order of this list. Each
// part receives an App that is still being built, so its constructor may use only members declared
// before it; the reference to a later part is not bound yet. A new part therefore needs its place
// chosen in the header, after the parts its constructor touches.
App::App()
    : loaderPtr_(makePart<Loader>(*this)),
      sharedPtr_(makePart<VrShared>(*this)),
      viewPtr_(makePart<ViewShell>(*this)),
      documentPtr_(makePart<DocumentFace>(*this)),
      analysisPtr_(makePart<AnalysisPart>(*this)),
      cloudListPtr_(makePart<CloudList>(*this)),
      cloudSamplerPtr_(makePart<CloudSampler>(*this)),
      projectPtr_(makePart<ProjectFlow>(*this)),
      panelHostPtr_(makePart<PanelHost>(*this)),
      betaToolsPtr_(makePart<BetaToolsPanel>(*this)),
      framePtr_(makePart<FrameLoop>(*this)),
      gpuPtr_(makePart<GpuContext>(*this)),
      commandsPtr_(makePart<CommandHost>(*this)),
      vrPtr_(makePart<VrBridge>(*this)),
      viewWindowsPtr_(makePart<ViewWindows>(*this)),
      viewToolsPtr_(makePart<ViewTools>(*this)),
      viewObjectsPtr_(makePart<ViewObjectTools>(*this)),
      objectEditsPtr_(makePart<ObjectEdits>(*this)),
      modifiersPtr_(makePart<ObjectModifiers>(*this)),
      objectPanelsPtr_(makePart<ObjectPanels>(*this)),
      primitivesPtr_(makePart<PrimitiveCommands>(*this)),
      meshEditPtr_(makePart<MeshEditMode>(*this)),
      viewTransformPtr_(makePart<ViewTransformTool>(*this)),
      phonePtr_(makePart<PhoneLinkPart>(*this)),
      assistantLinkPtr_(makePart<AssistantLink>(*this)),
      syntheticDataPtr_(makePart<SyntheticDataPart>(*this)),
      scanGridsPtr_(makePart<ScanGridPart>(*this)),
      geoFeaturesPtr_(makePart<GeoFeaturesPart>(*this)),
      view3dPtr_(makePart<View3dPanel>(*this)),
      deskPanelsPtr_(makePart<DeskPanels>(*this)),
      cloudFilesPtr_(makePart<CloudFiles>(*this)),
      recapExportPtr_(makePart<RecapExport>(*this)),
      drawingPanelsPtr_(makePart<DrawingPanels>(*this)),
      fullDetailPtr_(makePart<FullDetailPart>(*this)),
      helpPtr_(makePart<HelpWindows>(*this)),
      toolWindowsPtr_(makePart<ToolWindows>(*this)),
      surfaceDeletePtr_(makePart<SurfaceDeleteDialog>(*this)),
      viewVrPtr_(makePart<ViewVrPanel>(*this)),
      studioPtr_(makePart<StudioShell>(*this)),
      overlayPtr_(makePart<PanelsOverlay>(*this)),
      surfacesPanelPtr_(makePart<SurfacesPanel>(*this)),
      exchangePtr_(makePart<MeshExchange>(*this)),
      registrationPartPtr_(makePart<RegistrationPart>(*this)),
      guidedPtr_(makePart<GuidedRegistrationPart>(*this)),
      controlPointsPartPtr_(makePart<ControlPointsPart>(*this)),
      viewSurfacesPtr_(makePart<ViewSurfaces>(*this))
{
    platform::giveLargeBlocksPagesOfTheirOwn();
    // Writes into the cloud list, the project, the panel host and the command host, so it can run
    // only in the body, when all the parts exist.
    formSettingsPaths();
    // A new view locks the snap grid to the work plane's grid; a project read later brings its own choice.
    shared.spec2dGridSnapLockPlane.store(1);
    for (const char* name : kDockPanels) panelHost.panels.emplace_back(name, true);
    // Toggled by the numpad keys but not docked: the Surfaces window and the 3D view's status overlay.
    panelHost.panels.emplace_back("Surfaces", false);
    panelHost.panels.emplace_back("Status overlay", true);
    panelHost.panels.emplace_back("Phone link", false);  // a window of its own, opened from the View menu
    panelHost.panels.emplace_back("Scan grid", false);
    panelHost.registerAllPanels();
    // The live CAD link's own thread starts with the link (once that subsystem exists).
    makeCadLink(commands.cadLink);
    port = 47820;
    shared.vrLogPath = (platform::executableDir() / "vr_runtime.txt").string();
    // An untouched session has nothing unsaved, also before the first turn takes the settled state.
    project.takeSavedState();
}

// Members are destroyed in reverse order of declaration, so the view surfaces, declared last, go
// first and the loader goes last of the parts. Moving a member in the header changes this order as
// well.
App::~App() = default;

// Searches the list from the front and compares whole names, including case.
bool PanelHost::panelShown(const std::string& name) const
{
    for (const auto& [n, shown] : panels)
        if (n == name) return shown;
    // An unknown name reads the same as a hidden panel, so a misspelt one gives no other sign.
    return false;
}

// Changes the flag of an existing entry only; a name that is not in the list is ignored and no
// panel is added for it.
void PanelHost::setPanelShown(const std::string& name, bool shown)
{
    // Bound by reference, so the assignment below reaches the stored pair and not a copy.
    for (auto& [n, s] : panels)
        if (n == name) {
            s = shown;
            return;
        }
}

// The start time is taken at the first call and kept, so later calls in the same process build
// their path from the same values. The process id separates programs running at once, and the time
// separates a later session that happens to be given the same id.
std::filesystem::path ProjectFlow::untitledAutosaveTarget()
{
    // One file per session: two running programs never write or recover each other's never-saved project.
    static const std::int64_t started = unixNow();
    // The zelt:: is needed: inside this class the plain name finds the member string
    // untitledAutosavePath, which hides the free function.
    return pathFromUtf8(zelt::untitledAutosavePath(utf8Of(localAppDataDir() / "Autosave"), platform::currentProcessId(), started));
}

// Copies each text into its fixed buffer and cuts what does not fit, without reporting it. The
// sizes come from sizeof, which gives the room available only while these fields are char arrays;
// for a pointer it would give the pointer's size.
void ProjectFlow::setProjectInfo(const std::string& project, const std::string& client, const std::string& site,
                         const std::string& jobNumber, const std::string& surveyor, const std::string& notes)
{
    auto put = [](char* buffer, std::size_t size, const std::string& text) {
        // One byte is kept for the terminator: a text of 100 bytes in a buffer of 64 copies 63 and
        // puts the zero at index 63. The size must be at least 1, since size - 1 would wrap round
        // for 0.
        const std::size_t n = std::min(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    };
    put(projectInfo.project, sizeof projectInfo.project, project);
    put(projectInfo.client, sizeof projectInfo.client, client);
    put(projectInfo.site, sizeof projectInfo.site, site);
    put(projectInfo.jobNumber, sizeof projectInfo.jobNumber, jobNumber);
    put(projectInfo.surveyor, sizeof projectInfo.surveyor, surveyor);
    put(projectInfo.notes, sizeof projectInfo.notes, notes);
}

// Gives the first slot with exactly this path, or -1. A slot without an octree is passed over even
// when its path matches, so a valid index from here has a loaded cloud behind it.
int CloudList::cloudIndexByPath(const std::string& path) const
{
    if (path.empty()) return -1;
    for (std::size_t i = 0; i < clouds.size(); ++i)
        if (clouds[i].octree && clouds[i].sourcePath == path) return int(i);
    return -1;
}

// Normals count only when there is one for each point; a partly filled array reads as none. An
// octree with no points passes, as 0 equals 0.
bool CloudList::cloudHasNormals(int index) const
{
    if (index < 0 || std::size_t(index) >= clouds.size() || !clouds[std::size_t(index)].octree) return false;
    const LoadedOctree& cloud = *clouds[std::size_t(index)].octree;
    return cloud.normals.size() == cloud.points.size();
}

// The lookup uses find, so a missing path gives null and adds no entry. The returned pointer
// shares ownership, which keeps the cloud alive for the caller even if its entry is removed
// meanwhile.
std::shared_ptr<const LoadedOctree> CloudList::pathSharedEntry(const std::string& path) const
{
    auto it = generatedClouds.find(path);
    return it == generatedClouds.end() ? nullptr : it->second;
}

}  // namespace zelt
