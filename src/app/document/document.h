#pragma once
// The document part: the face through which the work parts (clouds, project, registration, analysis, surfaces,
// ...) reach the document's state without the view part. It calls nothing of the program's parts.
//
// The state stays where it lives: the view record (`SpectatorView`) owns the point edits, the class colours and
// visibility, the view shell the command console and the undo stacks. The face holds references to them, bound
// once by the view part (view/document_binding.cpp, which holds its operations too) right after the view is made.
// `changed` is the one way a work part says that a cloud's points changed and its GPU copy must be sent again. The
// view itself answers through `viewActions` and `picture` (app/common/view_actions.h, view_picture.h); the record
// itself is the face's own, for its operations: no work part includes its header (render/desktop_view.h).
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "app/common/view_actions.h"
#include "render/class_paint.h"
#include "render/class_visibility.h"
#include "render/point_edit_history.h"

namespace zelt {

class App;
class CadConsole;
class UndoHistory;
class SpectatorView;
class StreamPool;
class StreamPoolGpu;
class VrShared;
class ViewPicture;
struct LoadedOctree;

struct DocumentFace {
    explicit DocumentFace(App& app);
    DocumentFace(const DocumentFace&) = delete;
    DocumentFace& operator=(const DocumentFace&) = delete;

private:
    SpectatorView& record_;  // the view record the operations below hand on to

public:
    // ---- the view's detail streams ----
    StreamPool& streams;
    StreamPoolGpu& streamGpu;

    // ---- the command framework and the undo stacks ----
    CadConsole& console;
    UndoHistory& history;

    // ---- point edits of the current cloud (crops, deletes) ----
    PointEditStore& pointEdits;
    std::uint64_t& cropGeneration;
    bool& cropHidesInside;
    void deleteSelectedPoints(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    void undoPointDelete(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    void redoPointDelete(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    std::uint64_t deleteListedPoints(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, std::uint64_t cloudId,
                                     bool isCurrent, std::span<const std::uint32_t> indices);
    std::uint64_t restoreStashedDeletes(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                                        std::uint64_t cloudId, std::span<const std::uint64_t> entries);
    void invertSelection(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    void undoLastCrop(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    void redoCrop(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    void clearCrops(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);

    // ---- class colours, visibility and counts of the current cloud ----
    bool& colourByClass;
    float& classColourMix;
    ClassColourTable& classColours;
    std::vector<std::uint8_t>& colourBackup;
    std::uint64_t& colourBackupSerial;
    std::uint64_t& classEditGeneration;
    std::array<std::uint32_t, 256>& classCounts;
    std::uint64_t& classCountsSerial;
    bool& classCountsWhole;
    bool& classCountsValid;
    ClassFlags& listedClasses;
    ClassFlags& hiddenClasses;
    ClassHiddenPoints& classHidden;
    void paintClassColours(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    void setClassColouring(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, bool on, bool refresh);
    void countClassPoints(const LoadedOctree& cloud, std::span<const std::uint64_t> table = {});
    void setClassLocks(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, int cls, bool lock);
    std::uint64_t setClassOfPoints(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud,
                                   std::span<const std::uint32_t> indices, int cls, bool markEdited);
    void setClassOfSelection(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud, int cls);
    void applyClassVisibility(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);
    void releaseClassVisibility(VrShared& shared, const std::shared_ptr<LoadedOctree>& cloud);

    // ---- the picked 3D surfaces and the 3D cursor ----
    std::vector<int>& surfaceSelection;
    bool& cursorPlaced;
    double (&cursor)[3];

    // ---- change notification ----
    // The cloud's points changed: its GPU copy is sent again (whole, or only the listed points, ascending).
    void changed(const std::shared_ptr<const LoadedOctree>& cloud);
    void changed(const std::shared_ptr<const LoadedOctree>& cloud, std::span<const std::uint32_t> indices);

    // ---- what a work part asks of the view: its gestures, selection, framing and cloud tools ----
    ViewActions& viewActions;
    // ---- the picture: the camera, the last frame, the display settings (app/common/view_picture.h) ----
    ViewPicture& picture;
};

}  // namespace zelt
