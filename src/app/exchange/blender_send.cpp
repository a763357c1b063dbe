// The Blender link's sending: the link origin, a push of what changed (or of everything) with the list of all
// keys and the layers used, a thinned copy of the shown clouds, and the writer thread of a push.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/clouds/cloud_sampler.h"
#include "app/clouds/list.h"
#include "app/common/project_service.h"
#include "scene/vr_shared.h"
#include "app/exchange/blender_files.h"
#include "app/exchange/mesh_exchange.h"
#include "app/common/view_maths.h"
#include "cloud/loaded_octree.h"
#include "platform/utf8_path.h"
#include "core/thread_start.h"
#include "platform/json_file.h"
#include "scene/object_frame.h"

namespace zelt {

namespace {

// Builds a push from the drawing's objects as two strings, a flat binary buffer and a JSON
// manifest that points into it by offset and count, and leaves the writing to a detached thread. A
// send first makes sure the link is on, no earlier push is still being written and the link origin
// is known, since locations and cloud points are given relative to that origin. Objects whose
// stamp matches the remembered one get no record, but their keys are still listed. The writer
// thread reports back through the shared writer: a busy flag, a failed flag and a failure text
// under its mutex.
std::string numbers(std::initializer_list<double> values)
{
    std::string text = "[";
    for (double v : values) {
        if (text.size() > 1) text += ",";
        text += jsonNumber(v);
    }
    return text + "]";
}

// The count is in elements, not bytes: three vertices are written with count 3 although they fill
// 36 bytes, which is how the receiving side reads its pairs too.
std::string rangePair(std::size_t offset, std::size_t count)
{
    return "[" + std::to_string(offset) + "," + std::to_string(count) + "]";
}

// The inverse of an object's placement (4 x 4, column by column) applied to a point.
struct InversePlacement {
    draw::Mat3 inverse = draw::identity3();
    glm::dvec3 translation{0.0};
    explicit InversePlacement(const std::array<double, 16>& m)
    {
        draw::Mat3 linear;
        // The matrix is stored column by column, so row r of column c is at c * 4 + r: row 0,
        // column 2 is m[8].
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) linear[std::size_t(r)][std::size_t(c)] = m[std::size_t(c * 4 + r)];
        // A placement that cannot be inverted, such as one flattened by a zero scale, falls back
        // to the identity: points are then only shifted, not turned or scaled.
        if (!draw::invert(linear, inverse)) inverse = draw::identity3();
        translation = {m[12], m[13], m[14]};
    }
    // Undoes the placement in reverse order: the translation comes off first, then the linear part
    // is inverted.
    glm::dvec3 apply(const glm::dvec3& world) const { return draw::multiply(inverse, world - translation); }
};

// The push's two files written under temporary names and renamed, then stale pushes removed; `failure` says
// what could not be written.
void writeBlenderPush(const BlenderPush& push, std::string& failure);

}  // namespace

void blenderPushThread(BlenderPush push)
{
    std::string failure;
    // An exception that left the thread's function would end the whole program, so it becomes a
    // failure text instead.
    try {
        writeBlenderPush(push, failure);
    } catch (const std::exception& e) {
        failure = std::string("the push could not be written: ") + e.what();
    }
    if (!failure.empty()) {
        // The text is stored before the failed flag, and busy is cleared last, so whoever sees the
        // writer idle also finds the failure of the push that just ended.
        std::lock_guard lock(push.writer->failureMutex);
        push.writer->failure = failure;
        push.writer->failed.store(1);
    }
    push.writer->busy.store(0);
}

namespace {

void writeBlenderPush(const BlenderPush& push, std::string& failure)
{
    namespace fs = std::filesystem;
    const fs::path folder = pathFromUtf8(push.folder);
    // The buffer goes first and the manifest only once it succeeded: a new manifest therefore
    // never names a buffer that has not been written.
    if (!writeFileViaTmp(folder / push.binName, push.buffer))
        failure = "cannot write " + push.binName;
    else if (!writeFileViaTmp(folder / "to_blender.json", push.manifest))
        failure = "cannot write to_blender.json";
    const auto passBegan = fs::file_time_type::clock::now();
    std::error_code ec;
    // The error_code forms end the listing quietly on an error instead of throwing, so trouble
    // while tidying up does not count as a failed push.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= 10 || name.rfind("to_blender_", 0) != 0 || name.size() < 4 ||
            name.compare(name.size() - 4, 4, ".bin") != 0 || name == push.binName)
            continue;
        std::error_code timeError;
        const auto written = fs::last_write_time(it->path(), timeError);
        // Younger buffers stay, so a reader still working from an earlier manifest has time to
        // finish: one written 10 seconds ago is kept, one from 40 seconds ago goes.
        if (!timeError && passBegan - written > std::chrono::seconds(30)) fs::remove(it->path(), timeError);
    }
}

}  // namespace

// Picks the offset that keeps exchanged coordinates small. It matters because positions travel as
// floats, whose steps near 4,000,000 are 0.25 units wide. Drawings near zero keep a zero origin.
void BlenderLink::workOutOrigin()
{
    BlenderLinkState& s = state;
    glm::dvec3 origin(0.0);
    // A current cloud with points decides alone; the objects are measured only without one.
    if (app_.cloudList.current && !app_.cloudList.current->points.empty()) {
        const double* o = app_.cloudList.current->cloudMin;
        if (std::max({std::abs(o[0]), std::abs(o[1]), std::abs(o[2])}) > 10000)
            origin = {roundToStep(o[0], 10), roundToStep(o[1], 10), std::round(o[2])};
    } else {
        std::vector<ObjectMesh> meshes;
        app_.exchange.objectsToMeshes(false, meshes);
        // The limits start swapped, so the first vertex sets both; `any` guards against using them
        // when there is no vertex.
        glm::dvec3 lo(std::numeric_limits<double>::max()), hi(std::numeric_limits<double>::lowest());
        bool any = false;
        for (const ObjectMesh& m : meshes)
            for (const glm::dvec3& v : m.mesh.vertices) {
                lo = glm::min(lo, v);
                hi = glm::max(hi, v);
                any = true;
            }
        // The middle of the extent is used in plan but the lowest point in height: x from 20000 to
        // 20100 gives 20050.
        if (any && std::max({std::abs(lo.x), std::abs(lo.y), std::abs(hi.x), std::abs(hi.y), std::abs(lo.z)}) > 10000)
            origin = {roundToStep((lo.x + hi.x) / 2, 10), roundToStep((lo.y + hi.y) / 2, 10), std::round(lo.z)};
    }
    s.origin = origin;
    s.originValid = true;
    s.sceneKey = sceneKey();
}

// Joins the project's path and the current cloud's path, so a change of either gives another key.
// Without a cloud the part after the bar is empty.
std::string BlenderLink::sceneKey() const
{
    return app_.projectService->filePath() + "|" + (app_.cloudList.current ? app_.cloudList.current->sourcePath : std::string());
}

// Walks the points twice with the same filter, once to count and once to pick, because the share
// to keep depends on the total. When nothing is kept, `member` is left as it came, and the caller
// reads an empty one as no cloud.
void BlenderLink::thinCloud(const std::vector<glm::dvec3>& boxPoints, std::string& buffer, std::string& member,
                            std::size_t& kept)
{
    BlenderLinkState& s = state;
    // These limits let every finite position through; they shrink to a box around the objects only
    // when that is asked for and there are vertices to measure.
    glm::dvec3 lo(std::numeric_limits<double>::lowest()), hi(std::numeric_limits<double>::max());
    if (s.cloudNear && !boxPoints.empty()) {
        lo = glm::dvec3(std::numeric_limits<double>::max());
        hi = glm::dvec3(std::numeric_limits<double>::lowest());
        for (const glm::dvec3& p : boxPoints) {
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        lo -= double(s.cloudMargin);
        hi += double(s.cloudMargin);
    }
    // A point's world position goes through its slot's pose, as everywhere else in the program.
    const auto eachCountedPoint = [&](auto&& take) {
        for (std::size_t i = 0; i < app_.cloudList.clouds.size(); ++i) {
            if (!app_.cloudSampler.cloudSampled(int(i))) continue;
            const CloudSlot& slot = app_.cloudList.clouds[i];
            for (const OctPoint& p : slot.octree->points) {
                if (!std::isfinite(p.x)) continue;
                const glm::dvec3 world = slotPointToWorld(slot.pose, slot.octree.get(), glm::dvec3(p.x, p.y, p.z));
                if (glm::all(glm::lessThanEqual(lo, world)) && glm::all(glm::lessThanEqual(world, hi))) take(world, p);
            }
        }
    };
    std::size_t count = 0;
    eachCountedPoint([&](const glm::dvec3&, const OctPoint&) { ++count; });
    kept = 0;
    if (count == 0) return;
    const double ratio = std::min(1.0, double(s.cloudPoints) / double(count));
    std::vector<float> positions;
    std::vector<std::uint8_t> colours;
    double accumulator = 0;
    eachCountedPoint([&](const glm::dvec3& world, const OctPoint& p) {
        // Spreads the kept points evenly over the walk: with 1000 wanted of 4000 the ratio is
        // 0.25, so every fourth point is taken. At ratio 1 each point is.
        accumulator += ratio;
        if (accumulator < 1.0) return;
        accumulator -= 1.0;
        // The origin is subtracted in double precision; narrowing to float first would already
        // have lost the detail.
        const glm::dvec3 r = world - s.origin;
        positions.insert(positions.end(), {float(r.x), float(r.y), float(r.z)});
        colours.insert(colours.end(), {p.r, p.g, p.b});
    });
    kept = colours.size() / 3;
    if (kept == 0) return;
    const std::size_t pOffset = appendBlock(buffer, positions.data(), positions.size() * sizeof(float));
    const std::size_t cOffset = appendBlock(buffer, colours.data(), colours.size());
    // The leading comma lets this be appended straight after the manifest's objects array.
    member = ",\"cloud\":{\"p\":" + rangePair(pOffset, kept) + ",\"c\":" + rangePair(cOffset, kept) +
             ",\"radius\":" + jsonNumber(double(s.pointSize)) + "}";
}

void BlenderLink::send(bool everything, bool withCloud)
{
    BlenderLinkState& s = state;
    if (!s.linkOn) linkOn();
    if (!s.linkOn) return;
    // Returns before any stamp is touched, so changes not yet sent are still seen as changed by a
    // later send.
    if (s.writer->busy.load()) {
        s.sendPending = true;
        return;
    }
    std::vector<ObjectMesh> meshes;
    app_.exchange.objectsToMeshes(s.selectedOnly, meshes);
    if (!s.originValid) workOutOrigin();

    std::string keys, records, buffer;
    std::vector<std::string> layersUsed;
    std::vector<glm::dvec3> boxPoints;
    int counted = 0;
    for (const ObjectMesh& m : meshes) {
        // The key is listed before the stamp test, so the manifest names unchanged objects as
        // well.
        if (!keys.empty()) keys += ",";
        keys += jsonQuote(m.key);
        if (withCloud && s.cloudNear) boxPoints.insert(boxPoints.end(), m.mesh.vertices.begin(), m.mesh.vertices.end());
        const std::uint64_t* sent = s.sentStamps.find(m.key);
        if (!everything && sent && *sent == m.stamp) continue;

        const InversePlacement toLocal(m.matrix);
        std::vector<float> vertices;
        vertices.reserve(m.mesh.vertices.size() * 3);
        for (const glm::dvec3& v : m.mesh.vertices) {
            // The record carries the placement separately, so vertices must go out in the object's
            // own space; otherwise the reader would apply the placement twice.
            const glm::dvec3 local = toLocal.apply(v);
            vertices.insert(vertices.end(), {float(local.x), float(local.y), float(local.z)});
        }
        // Faces are stored flat: a quad followed by a triangle gives sizes 4, 3 and seven corners
        // in one run.
        std::vector<std::int32_t> sizes, corners, edges;
        for (const auto& face : m.mesh.faces) {
            sizes.push_back(std::int32_t(face.size()));
            corners.insert(corners.end(), face.begin(), face.end());
        }
        for (const auto& e : m.mesh.edges) edges.insert(edges.end(), {e[0], e[1]});
        const std::size_t vOffset = appendBlock(buffer, vertices.data(), vertices.size() * sizeof(float));
        const std::size_t fsOffset = appendBlock(buffer, sizes.data(), sizes.size() * 4);
        const std::size_t flOffset = appendBlock(buffer, corners.data(), corners.size() * 4);
        const std::size_t eOffset = appendBlock(buffer, edges.data(), edges.size() * 4);

        if (!records.empty()) records += ",";
        records += "{\"key\":" + jsonQuote(m.key) + ",\"name\":" + jsonQuote(m.name) + ",\"layer\":" + jsonQuote(m.layer);
        records += ",\"rgba\":" + numbers({m.rgba[0] / 255.0, m.rgba[1] / 255.0, m.rgba[2] / 255.0, m.rgba[3] / 255.0});
        records += ",\"loc\":" + numbers({m.loc.x - s.origin.x, m.loc.y - s.origin.y, m.loc.z - s.origin.z});
        records += ",\"rot\":" + numbers({m.rot.x, m.rot.y, m.rot.z});
        records += ",\"scale\":" + numbers({m.scale.x, m.scale.y, m.scale.z});
        if (m.readOnly) records += ",\"readonly\":true";
        records += ",\"v\":" + rangePair(vOffset, m.mesh.vertices.size());
        records += ",\"fs\":" + rangePair(fsOffset, sizes.size());
        records += ",\"fl\":" + rangePair(flOffset, corners.size());
        records += ",\"e\":" + rangePair(eOffset, m.mesh.edges.size()) + "}";
        // From here on a send of changes only skips this object until its stamp differs.
        s.sentStamps.set(m.key, m.stamp);
        layersUsed.push_back(m.layer);
        ++counted;
    }
    std::string cloudMember;
    std::size_t cloudKept = 0;
    if (withCloud) thinCloud(boxPoints, buffer, cloudMember, cloudKept);
    // Changed keys alone are enough for a push: after one of two objects is deleted no record is
    // built, yet the list differs and still goes out.
    if (counted == 0 && cloudMember.empty() && !everything && keys == s.lastKeys) return;
    s.lastKeys = keys;

    std::string layers;
    {
        // The layer list is shared, so it is read under its mutex. Only layers of objects recorded
        // in this push are described.
        std::lock_guard lock(app_.shared.layersMutex);
        for (const Layer& l : app_.shared.layers) {
            if (std::find(layersUsed.begin(), layersUsed.end(), std::string(l.name)) == layersUsed.end()) continue;
            if (!layers.empty()) layers += ",";
            layers += "{\"name\":" + jsonQuote(l.name) + ",\"rgba\":" + numbers({l.r / 255.0, l.g / 255.0, l.b / 255.0, l.a / 255.0}) + "}";
        }
    }
    // A new number for each push gives its buffer a name of its own, so it does not overwrite the
    // one an earlier manifest refers to.
    ++s.pushSeq;
    const std::string binName = "to_blender_" + s.session + "_" + std::to_string(s.pushSeq) + ".bin";
    char origin[128];
    std::snprintf(origin, sizeof origin, "[%.10g,%.10g,%.10g]", s.origin.x, s.origin.y, s.origin.z);
    std::string manifest = "{\"format\":\"zelta-link\",\"version\":1,\"from\":\"zelta\",\"session\":" + jsonQuote(s.session) +
                           ",\"seq\":" + std::to_string(s.pushSeq) + ",\"origin\":" + origin + ",\"bin\":" + jsonQuote(binName) +
                           ",\"full\":" + (everything ? "true" : "false") + ",\"keys\":[" + keys + "],\"layers\":[" + layers +
                           "],\"objects\":[" + records + "]" + cloudMember + "}";

    // Must be set before the thread starts: set afterwards, it could overwrite the thread's own
    // clearing and leave the link busy for good.
    s.writer->busy.store(1);
    BlenderPush push{s.writer, s.folder, binName, std::move(buffer), std::move(manifest)};
    try {
        startThread(blenderPushThread, std::move(push)).detach();
    } catch (const std::exception&) {
        // The thread never ran, so nobody else would clear the flag.
        s.writer->busy.store(0);
        std::lock_guard lock(s.writer->failureMutex);
        s.writer->failure = "the writer could not be started";
        s.writer->failed.store(1);
    }
    char text[160];
    // The temporary string behind c_str() lives until the end of this full statement, long enough
    // for the formatting.
    std::snprintf(text, sizeof text, "Sent #%llu: %d object(s)%s%s", static_cast<unsigned long long>(s.pushSeq), counted,
                  cloudKept ? (", cloud " + std::to_string(cloudKept) + " points").c_str() : "",
                  everything ? " (everything)" : "");
    s.status = text;
    s.lastSend = clock();
}

}  // namespace zelt
