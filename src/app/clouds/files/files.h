#pragma once
// The windows that finish work on whole cloud files: the hand-over of a cloud saved as LAS (the slot then
// describes the saved file), the "Cloud saved" report with its octree questions and the reload after a rebuild,
// the questions before a cloud is unloaded or shifted, and the colour scales window. Each question is held by a
// member below and consumed once; the project machinery draws them in a fixed order every frame.
#include "cloud/cloud_pose.h"
#include "cloud/formats/las_export.h"
#include "cloud/loaded_octree.h"
#include "core/length_text.h"
#include "project/octree_rebuild.h"
#include "render/crop_record.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zelt {

class App;
struct CloudSlot;
struct ColourStop;
struct GradientPreset;

// A finished LAS save waiting for its hand-over: ok, or failed with the job's sentence.
struct SavedCloudResult {
    bool waiting = false, ok = false;
    std::string path, error;
};

// Where a saved cloud's old file coordinates land in the saved file: the file was written from the cloud as it
// stands (its pose baked into the points, its shift taken off), so q = pose x (p + shift) - shift.
PoseMatrix savedFileFromOldFile(const PoseMatrix& pose, const double shift[3]);
// A crop record drawn over the old file's coordinates, re-expressed over the saved file's.
void carryCropOver(CropRecord& record, const PoseMatrix& oldToNew);

// The colour scale numbers every selector holds: 0..4 the built-in scales, 5 + k the user's preset k.
inline constexpr int kBuiltInScales = 5;
// "Scale", "Scale 2", ...: the first of base, base + " 2", base + " 3" ... that no preset has.
std::string uniqueScaleName(const std::vector<GradientPreset>& presets, const std::string& base);
// After preset `erased` went (count now n), a selector on a later preset moves down with it so that it keeps
// naming the same scale; a selector on the erased one falls back to the preset that took its place, or to the
// last one. Returns whether the selector changed.
bool renumberScaleSelector(int& selector, int erased, int n);

// The lengths in the shift questions: the distance between the centres and what a 32-bit position resolves to
// there, in the distance's unit, and as the texts print it ("1 mm", in feet "0.02 in").
double shiftLengthMetres(const std::array<double, 3>& v);
double float32Resolution(double length);
std::string float32ResolutionText(double length, const LengthText& lengths);

// Empty when a new cloud made from this one can hold its points: a tool that writes one about the shared frame's
// origin cannot reach a cloud kept at its own coordinates farther off than a LAS file's 32-bit coordinates reach.
// Otherwise the sentence that names the distance and the shift that serves.
std::string tooFarForNewCloudText(const LoadedOctree& cloud, const std::string& name, const LengthText& lengths);

// A cloud in another cloud's frame holds 32-bit positions about that cloud's origin, perhaps farther off than a
// file's coordinates reach: a copy of it is written about its own origin, where its octree holds it. Whether the
// copy (taken with its shift) is such a cloud; the move reads its octree, so it runs on the writing job's thread,
// and the nodes the job reads from disk land about the own origin too.
bool keptInAnotherCloudsFrame(const LoadedOctree& copy, const double shift[3]);
void writeAboutOwnOrigin(LoadedOctree& copy, const double shift[3], StreamedCloudJob& job);

// The windows' conventions: a question opens only while no other popup is open (a popup opened at the same level
// would take the other's place, and the two would take turns every frame); it appears centred.
void openWhenNoOtherPopup(const char* id, bool wanted);
// Escape pressed to answer the question being drawn (call inside it): not in the frame the question appeared, so
// the key that answered the question before it does not answer this one too, and not a held key's repeats.
bool escapeAnswersQuestion();
void centreNextModal();

struct CloudFiles {
    explicit CloudFiles(App& owner);
    CloudFiles(const CloudFiles&) = delete;
    CloudFiles& operator=(const CloudFiles&) = delete;
    App& app;

    // ---- the saved cloud hand-over ----
    // The save pump leaves its outcome here; the hand-over takes it in the project machinery.
    void takeSavedCloud(const std::string& path, bool ok, const std::string& error);
    void savedCloudHandOver();
    SavedCloudResult savedResult;
    std::string savedCloudPath;  // the LAS just saved: "Cloud saved" reports it
    bool savedRepointed = false; // an open cloud reads from it now (else the project references what it did)
    std::uint64_t savedPointCount = 0;
    std::string octreeToUpdate;    // the octree folder the saved LAS already had
    std::string octreeUpdatePath;  // the folder "Update octree?" is about

    // ---- "Cloud saved", "Update octree?", the reload after a rebuild and "Octree updated" ----
    void drawCloudSavedWindows();
    void landOctreeRebuild();
    void reloadRebuiltCloud();  // a rebuilt LAS's cloud reloads from its new octree
    void drawOctreeUpdated();
    // A rebuilt cloud reloads once no load runs; until then its LAS waits here.
    std::string reloadAfterRebuild;
    // The octree rebuild after a cloud was saved as LAS; rebuiltLasPath is the LAS of the last rebuild started.
    OctreeRebuildState octreeRebuild;
    std::string rebuiltLasPath;
    void startOctreeRebuild(const std::string& lasPath, const std::string& octreeFolder);
    // A cloud does not stream from a folder while a rebuild replaces it, nor, once replaced, until the cloud
    // has been loaded again from the new files.
    bool octreeBeingRebuilt(const CloudSlot& slot) const;
    std::string rebuildingFolder;
    std::set<std::uint64_t> cloudsBeforeRebuild;  // serials of the clouds that read the folder at its start

    // ---- "Unload cloud?" ----
    void drawUnloadQuestion();
    // Whether the slot holds point edits that exist only in memory, and the lines naming them.
    bool slotHasMemoryEdits(int index, std::string* lines) const;

    // ---- "Global shift" ----
    void drawGlobalShiftQuestions();
    // The one-cloud question: from the Layers panel's editor (not far), or for a landed cloud that lies far from
    // the open ones or in large coordinates (project-wide).
    void askShiftForCloud(int index, bool far, bool projectWide, const std::array<double, 3>& proposal);
    // The shift that brings slot i's centre to the reference cloud's: rounded to 10 m from 1 km on, else to 1 m.
    std::array<double, 3> shiftEstimateToOther(int index) const;
    // The answers: the edited shift applied to the cloud (it reloads), or its coordinates kept.
    void applyShiftAnswer();
    void keepShiftAnswer();
    // Nothing may reload a cloud now: a load or a LAS save runs, the VR session runs or a cloud waits to land.
    bool shiftBusy() const;
    // The question for a cloud that landed far from the open ones: project-wide when it lies in large
    // coordinates and the project has not answered yet.
    void offerShiftForFarCloud(int index);
    bool shiftAskRequested = false;
    int shiftCloudIndex = -1;
    bool shiftFar = false, shiftProjectWide = false;
    std::array<double, 3> shiftEdit{0, 0, 0};
    // The several-files form: one shift offered for all the clouds of a folder open.
    void drawShiftForFiles();
    bool shiftForFiles = false;
    std::vector<std::string> shiftFilePaths;
    std::array<double, 3> shiftEstimate{0, 0, 0};

    // ---- "Colour scales" ----
    // Opened from a selector's "Custom..." item: target 100 the height colouring, else the intensity scale.
    void openColourScales(int target, int selectorValue);
    void drawColourScales();
    // Erases preset k when more than one is left and corrects every selector; run at the top of the body.
    void eraseScale(std::vector<GradientPreset>& presets, int k);
    bool colourScalesOpen = false;
    int colourScalesTarget = 0;
    int colourScaleSelection = 0;
    int colourScaleToDelete = -1;
    bool scalesChanged = false;
    bool heightRecolour = false;
    char scaleNameBuffer[48] = {};

    // ---- "Build octree?" ----
    // A picked cloud file without a usable octree waits for this question before its long conversion; true
    // when it waits (the estimate is taken now).
    bool askBuildOctree(const std::string& path);
    void drawBuildOctreeQuestion();
    std::string buildOctreeSource;
    std::uint64_t buildEstimatePoints = 0;
    double buildEstimateBytes = 0;
    double buildFreeBytes = -1;  // -1 unknown
};

}  // namespace zelt
