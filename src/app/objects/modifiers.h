#pragma once
// The modifier stacks of the desktop: each object whose "_mods" holds a stack has a result object that the
// pump keeps in step with it (rebuilt when what it is made from changed, a move of it carried back to its
// source), the stack can be applied into the object's own geometry as one undo step, and the Modifiers section
// of Properties edits the stack. What the pump writes makes no undo step: undo restores the sources and the
// next run brings the results back in line.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/common/work_services.h"
#include "core/frame_gaps.h"
#include "model/cloud_sample.h"
#include "model/mesh_geom.h"
#include "model/modifier.h"

namespace zelt {

class App;
struct RebuildInFlight;
struct EvaluatedStack;
class ModifierRebuildJob;

// One object carrying a stack, as a run of the pump found it.
struct ModifierWorkItem {
    std::uint32_t source = 0;
    std::string stackText;
    std::vector<Modifier> stack;
    std::uint32_t result = 0;  // the result object chosen for it; 0 for none
    std::uint64_t cloudHash = 0;  // the clouds' state its signature takes (shrinkwrap)
};

struct ObjectModifiers final : ModifierNotes {
    explicit ObjectModifiers(App& owner);
    ~ObjectModifiers();
    ObjectModifiers(const ObjectModifiers&) = delete;
    ObjectModifiers& operator=(const ObjectModifiers&) = delete;
    App& app;

    // Source id -> its result's id, as the last runs saw them (a result missing since is one the user deleted).
    std::unordered_map<std::uint32_t, std::uint32_t> modifierResults;
    // Source id -> the last modifier failure, shown by the Modifiers section.
    std::unordered_map<std::uint32_t, std::string> modifierErrors;
    // Sources whose failure is a step refused for what it would take, said on the status line: a report that
    // takes the status line after them (an opened project's) repeats them.
    std::unordered_set<std::uint32_t> refusedSources;
    std::string refusalsLine() const override;  // their sentences, one a line; empty without any
    // Source id -> the signature whose stack made nothing: not evaluated again until the signature changes.
    std::unordered_map<std::uint32_t, std::uint64_t> failedSignatures;
    double lastModifierPump = 0;
    // Object id -> its geometry signature, worked out at the drawing generation and faces revision of
    // `signaturesKey`: a run that finds both unchanged reads them here rather than walking every face again.
    std::unordered_map<std::uint32_t, std::uint64_t> geometrySignatures;
    std::pair<std::uint64_t, std::uint64_t> signaturesKey{~std::uint64_t(0), ~std::uint64_t(0)};
    std::uint64_t signaturesWorkedOut = 0;  // how many were worked out from the geometry on this thread
    std::uint64_t stacksRun = 0;  // how many rebuilds ran their stack (not one taken from a made-again rebuild)
    // The object's geometry signature, from the table while nothing changed. The caller holds the state and faces
    // locks.
    std::uint64_t geometrySignature(std::uint32_t objectId);
    // The same from the table only: null when it would have to be worked out.
    const std::uint64_t* keptGeometrySignature(std::uint32_t objectId);
    // The signature of the item's result (modifierStackSignature over geometrySignature). Locks as above.
    std::uint64_t stackSignature(const ModifierWorkItem& item);
    // Seconds on the UI clock (Dear ImGui's time); tests set their own.
    std::function<double()> clock;
    // True while a close of the program waits to be seen (the App asks the window; none without one). A rebuild
    // then stops and writes nothing, as it does while the quit flow has a close on its way: a result of millions
    // of faces would hold the close for a long while, and the result is only derived (the next run makes it).
    std::function<bool()> closePending;

    // The object whose stack the given one shows: a result's source, else the object itself.
    std::uint32_t modifierSource(std::uint32_t objectId);

    // Once a frame; does its work at most every 80 ms and never while geometryBusy.
    void modifiersPump();
    // A project is being read, or geometry is being moved (a grab move, duplicate or extrude following the
    // mouse, a modal mesh tool, a gizmo or cloud drag, an insert waiting for its click): results wait.
    bool geometryBusy();
    // Brings a stale or missing result's rebuild a step on: starts its stack on a worker from copies of the
    // source's and the partners' meshes and the drawing's snapshot, waits for it, or puts in, in a later run and
    // the pump's order, the drawing it wrote the result into (into the result, its id kept, or a new object next to
    // the source) with its faces. A rebuild whose inputs changed meanwhile is given up and started again with the
    // newer ones; one that finds the drawing changed since its snapshot is made again in the next run (from the
    // mesh its stack made, while the signature is the same). One runs at a time. Without a signature (a missing
    // result's, not at hand) the worker works it out from the snapshots; a rebuild on its way then lands only if
    // the drawing, the faces and the clouds are still what it started from. Entered with the state and faces locks
    // held; releases them. True when the drawing changed.
    bool rebuildModifierResult(const ModifierWorkItem& item, std::optional<std::uint64_t> signature,
                               const std::vector<std::uint32_t>& partners, std::uint32_t selected,
                               std::unique_lock<std::mutex>& stateLock, std::unique_lock<std::mutex>& facesLock);
    // A rebuild is on its way (or a given-up one's thread still ends): the frame loop keeps turning.
    bool rebuildRunning() const;
    // Until the rebuild on its way has made its result or waits for this thread's answer about the clouds, at
    // most that long (tests step the pump with it).
    void waitForRebuild(double seconds);
    // The frames from the start of a rebuild until the last one landed, and the longest gap between two of them;
    // written to stderr as "[modifiers] results rebuilt over ..." once they have landed, with the longest writing
    // of a result into the drawing's copy (on the worker), the put-in of that copy with its publication, and the
    // pump's longest run.
    FrameGaps rebuildGaps;
    // At most so many of the drawing's points and entities (some 25 ms of copying), and of its faces, are copied
    // in one run for the next rebuild's snapshots.
    std::size_t snapshotSliceRecords = 200'000;
    std::size_t snapshotSliceFaces = 100'000;
    // Faces moved in the put-ins of results: none while the faces are still the ones the rebuild copied (the list
    // its worker made is swapped in), the result's faces when an edit changed them meanwhile.
    std::uint64_t facesMovedInPutIns = 0;
    // The drawing was replaced or stepped by undo / redo: what the maps remember no longer holds, and a result
    // they miss must be built again rather than taken as deleted.
    void forgetResults();

    // Bakes the first modifier (all false) or the whole stack of the object (or of the source behind a result)
    // into its own geometry: one undo step, the outcome in the status line.
    void applyModifiers(std::uint32_t objectId, bool all);

    // Stores the stack as the object's "_mods" (an empty stack removes it and shows the object again) as one
    // undo step; refused on a locked layer.
    // `undoLabel` names the step for the status line after Ctrl+Z / Ctrl+Y.
    void setObjectModifierStack(std::uint32_t objectId, const std::vector<Modifier>& stack, const std::string& text,
                                const std::string& undoLabel);

    // The Modifiers section of Properties for the selected object (a result edits its source's stack).
    void drawModifiersPanel(std::uint32_t selectedId);

    // Hands the stack the App's cloud sample.
    gen::CloudSource cloudSource();

private:
    double now();
    void pumpRun();  // modifiersPump's run, timed by it
    // `unchecked`: the job's signature was not compared with one worked out now.
    bool landRebuild(const ModifierWorkItem& item, RebuildInFlight& done, std::uint32_t selected, bool unchecked);
    // Keeps what the stack of a job to be made again made, for the next rebuild of its source.
    void keepMadeAgain(const ModifierRebuildJob& job);
    void dropRebuild(const char* why);
    // Once a frame: ends given-up rebuilds whose thread has ended, answers the worker's cloud request.
    void tendRebuilds();
    void measureRebuildFrames(double now);
    std::unique_ptr<RebuildInFlight> rebuild_;
    std::vector<std::unique_ptr<RebuildInFlight>> dropped_;
    bool rebuildAwaited_ = false;  // this run reached the item of the rebuild on its way and kept it
    // What the stack of a rebuild made again made: the next rebuild of its source takes it while the signature
    // is the same.
    std::shared_ptr<const EvaluatedStack> keptStack_;
    std::uint32_t keptStackSource_ = 0;
    bool snapshotComing_ = false;  // the next rebuild's snapshots of the drawing and faces are being copied over the runs
    bool rebuildsLanded_ = false;
    struct Writing {
        double writing = 0, publication = 0;  // seconds
    } longestWriting_;
    double runStarted_ = 0;
    double longestPumpRun_ = 0;  // seconds, over the runs of the rebuilds being measured
    // Per drag field (by widget id) the value being dragged, written into the stack when released.
    std::map<unsigned, double> dragValues_;
};

}  // namespace zelt
