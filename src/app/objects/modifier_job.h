#pragma once
// One result's stack evaluated on a thread of its own from copies taken on the UI thread: the drawing and its
// faces, which the source's mesh is read from, and the other objects' meshes it reads. The clouds stay the UI thread's: a step that needs them asks through the
// job, and the pump answers on its next frame (the outline, or the positions in the box, whose grid the worker
// builds). The worker never touches the drawing or the App: it writes the result into a copy of the drawing as it
// was when the job started, with what the publication needs made ahead (the change, the line records it brings,
// the weld index), so that the pump only puts the copy in, while the drawing is still the one it was made from.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <optional>
#include <thread>
#include <utility>
#include <unordered_set>
#include <vector>

#include <glm/vec3.hpp>

#include "model/cloud_sample.h"
#include "model/mesh_geom.h"
#include "model/modifier.h"
#include "scene/drawing.h"
#include "scene/drawing_delta.h"
#include "scene/drawing_records.h"
#include "scene/face_list.h"
#include "scene/line_record_emit.h"
#include "scene/object_faces.h"

namespace zelt {

// A modifier step that failed, in stack order: its sentence and whether it was refused for what it would take.
struct ModifierStepFailure {
    std::string text;
    bool refused = false;
};

// A stack evaluated for the signature of what it was made from: its mesh and its steps' failures. The same
// signature gives the same mesh, so a result whose writing has to be made again takes it instead of running the
// stack again.
struct EvaluatedStack {
    std::uint64_t signature = 0;
    MeshGeom mesh;
    std::vector<ModifierStepFailure> failures;
};

// The signature a result is kept under: the geometry signatures (by object id) of its source and of the partners
// of its booleans, its stack's text, and the clouds' state for a shrinkwrap.
std::uint64_t modifierStackSignature(const std::function<std::uint64_t(std::uint32_t)>& geometry, std::uint32_t source,
                                     const std::string& stackText, const std::vector<Modifier>& stack,
                                     std::uint64_t cloudHash);

class ModifierRebuildJob {
public:
    ModifierRebuildJob() = default;
    ~ModifierRebuildJob();
    ModifierRebuildJob(const ModifierRebuildJob&) = delete;
    ModifierRebuildJob& operator=(const ModifierRebuildJob&) = delete;

    // Inputs, set before start.
    std::uint32_t source = 0;
    // Known when the job starts, or worked out first thing on the worker from `before` and `facesBefore` (the
    // stack's text and the clouds' state given), and read once finished.
    std::uint64_t signature = 0;
    bool signatureKnown = true;
    std::string stackText;
    std::uint64_t cloudHash = 0;
    std::uint64_t facesRevision = 0;  // the faces' revision `facesBefore` was taken at
    std::vector<Modifier> stack;
    MeshGeom mesh;  // the working mesh, read from `before` and `facesBefore`
    ModifierFrame frame;
    // The other objects of its booleans, whose meshes are read on the worker as the source's is.
    std::vector<std::uint32_t> partnerIds;
    std::map<std::uint32_t, MeshGeom> partners;
    // A stack evaluated before for this source: taken instead of running the stack when its signature is this
    // job's.
    std::shared_ptr<const EvaluatedStack> kept;
    char layer[32] = {};  // the layer and colour of the result's records
    draw::Rgba colour = draw::kDefaultRgba;
    MeshRecordRoom room;  // the drawing's records when the job started, and some more
    glm::dvec3 pivot{0.0};  // where a new result object is placed
    LengthText lengths;     // the project's unit, as the steps' sentences name it
    // What the result is written into: the drawing when the job started (its line records made from it), the
    // result object chosen for it (0: a new one, beside the source, named and flagged after it, under its parent),
    // and the object fields and dash scale the publication gives the drawing.
    std::shared_ptr<const draw::Drawing> before;
    // The faces then, the job's own copy; once written, the faces as the put-in leaves them (`facesMade`): the
    // replaced ones left out and the result's behind the rest, from `resultFacesAt`.
    std::shared_ptr<std::vector<Face>> facesBefore;
    std::size_t facesCountBefore = 0;
    std::uint32_t result = 0;
    std::string name;
    std::uint8_t flags = 0;
    std::uint32_t parent = 0;
    std::uint32_t openObject = 0, selectedObject = 0;
    std::unordered_set<std::uint32_t> hiddenIds;
    float dashScale = 1.0f;
    std::size_t linesBefore = 0;

    // Outputs, read once finished.
    std::vector<ModifierStepFailure> failures;
    std::string stopped;  // a step that threw: the sentence naming it; nothing is then to be written
    bool madeNothing = false;  // the result has no vertex, or neither a face nor an edge
    MeshRecords records;       // the result as the drawing is to hold it, its ids from 1
    std::shared_ptr<const EvaluatedStack> evaluated;  // what the stack made (`kept` when it was taken)
    bool stackRun = false;                            // the stack was run, not taken from `kept`
    // The geometry signatures of the source and the partners in the drawing as written, with the faces as the
    // put-in leaves them: what the pump would work out after it.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> signaturesAfter;
    std::uint64_t newObjectSignature = 0;  // of an object at the pivot made of them (signatureOfNewMembers)
    // The result written: `before` with it, as the publication leaves the drawing; what it differs from `before`
    // by (its records left to `written`); the line records of the entities the change brings; the weld index of
    // its points; the result's faces, and the test for the faces of the geometry it replaced (made again in place).
    // Empty unless `wrote`.
    bool wrote = false;
    draw::Drawing written;
    std::shared_ptr<const draw::DrawingDelta> change;
    LineRecordRun lines;
    std::unique_ptr<draw::PointWeldIndex> weldIndex;
    std::vector<Face> faces;
    std::optional<draw::ObjectFaces> replacedFaces;
    bool facesMade = false;
    std::size_t resultFacesAt = 0;
    std::uint32_t writtenResult = 0;  // the result object; 0 when no object could hold it
    // A new result's faces linked to the drawing written as the frame's sync links faces, with nothing else for
    // it to do (no point moved, no face that searches its corners by position): the put-in of faces in sync
    // leaves them in sync.
    bool facesLinked = false;
    bool writingFailed = false;       // the memory ran out while it was written
    double writingSeconds = 0;
    // A sample the worker indexed for the clouds' state it names: the pump keeps it for the next requests.
    std::shared_ptr<const gen::CloudSample> builtSample;
    gen::CloudSampleInput builtFrom;  // its box and state (no positions)

    // Starts the worker; false with the sentence when no thread could be had.
    bool start(std::string& why);
    // The worker has ended (its outputs are complete); joined by the caller's next call or the destructor.
    bool finished() const { return finished_.load(); }
    // The worker waits for the UI thread's answer to a cloud request.
    bool waitingForClouds();
    // Stops the worker at its next step and wakes it from a cloud request (answered with nothing).
    void cancel();
    bool cancelled() const { return cancel_.load(); }
    // Answers a waiting cloud request with the UI thread's outline and sample makers.
    void answerClouds(const std::function<gen::CloudSampleOutline(const glm::dvec3&, const glm::dvec3&)>& outline,
                      const std::function<gen::CloudSampleInput(const glm::dvec3&, const glm::dvec3&)>& sample);
    // Blocks until the worker has ended or waits for the UI thread, or the time is out (tests and the close).
    void waitIdle(double seconds);
    void join();

private:
    void run();
    void write();
    gen::CloudSource workerClouds();
    enum class Ask { none, outline, sample };
    std::thread thread_;
    std::atomic<bool> finished_{false}, cancel_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    Ask ask_ = Ask::none;
    bool answered_ = false;
    glm::dvec3 askLo_{0.0}, askHi_{0.0};
    gen::CloudSampleOutline outlineAnswer_;
    gen::CloudSampleInput sampleAnswer_;
};

// The rebuild on its way, and the drawing generation it was started at.
struct RebuildInFlight {
    ModifierRebuildJob job;
    std::uint64_t generation = 0;
};

}  // namespace zelt
