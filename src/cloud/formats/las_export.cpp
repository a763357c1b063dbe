/*
 * Sends the points of a loaded octree cloud out as LAS, in two ways.
 * StreamedCloudJob::streamPoints hands the points to a sink in batches, from memory where they are
 * loaded and from the octree file where they are not, and writeCloudToLas connects that to a
 * LasStreamWriter. writeLoadedCloudToLas works from memory alone and refuses a cloud that is
 * loaded in part; it goes over the points twice, so that a cloud that does not fit is refused
 * before the target file is touched.
 */
#include "cloud/formats/las_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "cloud/edit_journal.h"
#include "cloud/formats/las_crs.h"
#include "cloud/octree/octree_reader.h"
#include "cloud/octree/octree_source.h"

namespace zelt {

namespace {

constexpr std::size_t kBatch = 1048576;

// One decimal, with a point whatever the locale: 12,345,678 gives "12.3".
std::string millions(std::uint64_t n)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, double(n) / 1e6, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

// Rounding can carry a rotated component past the range of a signed byte, and casting such a value
// would be undefined, so it is clamped first: 127.6 rounds to 128 and becomes 127.
std::int8_t rotateComponent(double v)
{
    const double r = std::round(v);
    return static_cast<std::int8_t>(std::clamp(r, -127.0, 127.0));
}

}  // namespace

std::string partialLoadMessage(const LoadedOctree& cloud, const std::string& name)
{
    const std::uint64_t loaded = cloud.points.size();
    // An empty text means that the cloud is loaded whole, so callers can test the message itself.
    if (loaded >= cloud.filePoints) return {};
    std::string t = (name.empty() ? std::string("The cloud") : std::string()) + name + " is loaded in part (" +
                    millions(loaded) + " M of its " + millions(cloud.filePoints) +
                    " M points: the memory guard, the point budget or Detail below 100 % held the rest back). "
                    "Writing it would leave out every point that is not loaded. Reopen it whole (Open > Load "
                    "settings) to write it; a cloud too big to load whole cannot be written yet.";
    if (t.size() > 511) t.resize(511);
    return t;
}

// True when the normals in memory match the loaded points one to one, or when the octree's normals
// file has four bytes for each point of the file: 4000 bytes for 1000 points. A file of another
// size is not used.
bool cloudHasNormals(const LoadedOctree& cloud)
{
    if (!cloud.normals.empty() && cloud.normals.size() == cloud.points.size()) return true;
    return cloud.source && cloud.source->exists(octree_file::normals) &&
           cloud.source->size(octree_file::normals) == 4 * cloud.filePoints;
}

bool StreamedCloudJob::streamPoints(const CloudBatchSink& sink, std::string* error, const FractionFn& progress,
                                    const std::atomic<bool>* cancel) const
{
    auto fail = [&](const char* msg) {
        if (error) *error = msg;
        return false;
    };
    auto isCancelled = [&] { return cancel && cancel->load(std::memory_order_relaxed); };
    // A job without a cloud succeeds with no points sent.
    if (!cloud) return true;
    const LoadedOctree& c = *cloud;
    const std::uint64_t L = c.points.size(), T = c.filePoints;
    // Each array is used only when it has an entry for each loaded point (three bytes per point
    // for the colours). Otherwise the sink gets a null pointer, since indexing a shorter array
    // would run past its end.
    const bool classesOk = c.classes.size() == L;
    const bool normalsOk = c.normals.size() == L;
    const bool overrideOk = colourOverride && colourOverride->size() == 3 * L;

    if (L >= T) {
        if (L == 0) return true;
        // Whole cloud: batches follow the order in memory. 2,500,000 points go out as 1,048,576,
        // 1,048,576 and 402,848.
        for (std::uint64_t start = 0; start < L; start += kBatch) {
            if (isCancelled()) return fail("cancelled");
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBatch, L - start));
            sink(c.points.data() + start, n, classesOk ? c.classes.data() + start : nullptr,
                 overrideOk ? colourOverride->data() + 3 * start : nullptr,
                 normalsOk ? c.normals.data() + start : nullptr);
            if (progress) progress(float(double(start + n) / double(L)));
        }
        return true;
    }

    if (!c.nodes || !c.source) return fail("the cloud is loaded in part and its octree cannot be read");
    std::unordered_map<std::uint64_t, const LoadedNode*> inMemory;
    inMemory.reserve(c.loadedNodes.size());
    // fileFirst counts points and a point takes 16 bytes, so the product is the byte offset by
    // which the nodes are looked up below. The map points into c.loadedNodes, which must not
    // change while this runs.
    for (const auto& n : c.loadedNodes) inMemory[n.fileFirst * 16] = &n;
    const OctreeSource& src = *c.source;
    const bool classFile = src.exists(octree_file::classes) && src.size(octree_file::classes) == T;
    const bool normalFile = src.exists(octree_file::normals) && src.size(octree_file::normals) == 4 * T;
    const auto& m = pose;
    // The pose is stored by columns, with the shift in m[12] to m[14], so rot[0] to rot[2] are its
    // first column.
    double rot[9] = {m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10]};  // columns 0..2, rows 0..2
    const double len = std::sqrt(rot[0] * rot[0] + rot[1] * rot[1] + rot[2] * rot[2]);
    // The first column's length is taken as the scale of all three. Dividing by it leaves a pure
    // rotation, so a pose that scales by 2 does not double the normals. A column of almost no
    // length is left as it is, to avoid dividing by zero.
    if (len > 1e-12)
        for (double& v : rot) v /= len;
    const bool journalOn = c.journal && !c.journal->empty();

    OctreeReader reader(c.source);
    std::vector<OctPoint> pts;
    std::vector<std::uint8_t> cls;
    std::vector<OctNormal> nrm;
    std::uint64_t total = 0;
    for (const OctNode& node : *c.nodes) {
        if (node.count == 0) continue;
        if (isCancelled()) return fail("cancelled");
        const std::uint64_t n = node.count;
        const auto it = inMemory.find(node.byteOffset);
        if (it != inMemory.end()) {
            // Loaded nodes go out as they are in memory; the journal and the pose are applied only
            // to nodes read from the file.
            const LoadedNode& ln = *it->second;
            const std::size_t first = ln.first, count = ln.count;
            sink(c.points.data() + first, count, classesOk ? c.classes.data() + first : nullptr,
                 overrideOk ? colourOverride->data() + 3 * first : nullptr,
                 normalsOk ? c.normals.data() + first : nullptr);
        } else {
            pts.resize(n);
            if (!reader.read(octree_file::points, node.byteOffset, pts.data(), n * 16))
                return fail("the cloud's octree could not be read");
            // The same point index serves the files beside the points: a node at byte 1600 starts
            // at point 100, so its classes start at byte 100 and its normals at byte 400.
            const std::uint64_t first = node.byteOffset / 16;
            bool haveClasses = false, haveNormals = false;
            if (classFile) {
                cls.resize(n);
                // A failed read of classes or normals only leaves them out for this node; a failed
                // read of points ends the whole stream.
                haveClasses = reader.read(octree_file::classes, first, cls.data(), n);
            }
            if (normalFile) {
                nrm.resize(n);
                haveNormals = reader.read(octree_file::normals, 4 * first, nrm.data(), 4 * n);
            }
            // The journal gets the node's first point index in the file, and its edits go in
            // before the pose moves the points.
            if (journalOn) c.journal->applyToRange(first, pts.data(), haveClasses ? cls.data() : nullptr, n);
            for (auto& p : pts) {
                // Copies are needed because p.x is overwritten while its old value still goes into
                // p.y and p.z.
                const double x = p.x, y = p.y, z = p.z;
                p.x = static_cast<float>(m[0] * x + m[4] * y + m[8] * z + m[12]);
                p.y = static_cast<float>(m[1] * x + m[5] * y + m[9] * z + m[13]);
                p.z = static_cast<float>(m[2] * x + m[6] * y + m[10] * z + m[14]);
            }
            if (haveNormals)
                for (auto& q : nrm) {
                    const double x = q.nx, y = q.ny, z = q.nz;
                    q.nx = rotateComponent(rot[0] * x + rot[3] * y + rot[6] * z);
                    q.ny = rotateComponent(rot[1] * x + rot[4] * y + rot[7] * z);
                    q.nz = rotateComponent(rot[2] * x + rot[5] * y + rot[8] * z);
                }
            // colourOverride has entries for loaded points only, so nodes read from the file are
            // sent without one.
            sink(pts.data(), n, haveClasses ? cls.data() : nullptr, nullptr, haveNormals ? nrm.data() : nullptr);
        }
        const std::uint64_t before = total;
        total += n;
        // Reports only when the total crosses a multiple of 65,536, so many small nodes do not
        // flood the callback: going from 60,000 to 70,000 reports, going from 70,000 to 80,000
        // does not.
        if (progress && (before >> 16) != (total >> 16)) progress(float(double(total) / double(std::max<std::uint64_t>(T, 1))));
    }
    if (progress) progress(1.f);
    return true;
}

bool writeCloudToLas(const StreamedCloudJob& job, LasStreamWriter& writer, std::string* error,
                     const FractionFn& progress, const std::atomic<bool>* cancel)
{
    // The system is stated before the first point is added. The points pass to the writer with
    // job.origin beside them.
    if (job.cloud) writer.stateSystem(job.cloud->coordinateSystem);
    return job.streamPoints(
        [&](const OctPoint* p, std::size_t n, const std::uint8_t* cls, const std::uint8_t* rgb, const OctNormal* nr) {
            writer.addPoints(p, n, job.origin, cls, rgb, nr);
        },
        error, progress, cancel);
}

bool writeLoadedCloudToLas(const std::filesystem::path& path, const LoadedOctree& cloud, std::string* error,
                           const std::vector<std::uint8_t>* colourOverride, const FractionFn& progress,
                           const double* shift)
{
    auto fail = [&](std::string msg) {
        if (error) *error = std::move(msg);
        return false;
    };
    if (cloud.points.size() < cloud.filePoints) return fail(partialLoadMessage(cloud, ""));
    double offset[3];
    // With a cloudMin of 500,000 and a shift of 200, the offset is 499,800.
    for (int a = 0; a < 3; ++a) offset[a] = cloud.cloudMin[a] - (shift ? shift[a] : 0.0);
    // Points are relative to the cloud's origin and the offset is that origin with the shift taken off, so the
    // points go out relative to the offset as they are: the file holds the source's coordinates.
    const double d[3] = {0, 0, 0};
    const std::uint64_t n = cloud.points.size();

    // First pass, before any file is touched: what will be written, and whether it can be.
    std::uint64_t count = 0;
    // Starting far beyond any float lets the first finite point set both ends of the extent.
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (std::uint64_t i = 0; i < n; ++i) {
        const OctPoint& p = cloud.points[i];
        const double v[3] = {double(p.x) + d[0], double(p.y) + d[1], double(p.z) + d[2]};
        // A point with a NaN or infinite coordinate counts as not visible: it is left out of the
        // count and of the extent, which it would spoil.
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) continue;
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], v[a]), hi[a] = std::max(hi[a], v[a]);
        ++count;
        if (progress && (i & 0x3FFFF) == 0) progress(0.2f * float(double(i) / double(n)));
    }
    if (count == 0) return fail("no visible points to save");
    if (count > kLasMaxPoints) return fail("more than 4,294,967,295 points: too many for a LAS 1.2 file");
    // Testing the two ends of each axis is enough, because each other finite point lies between
    // them.
    for (int a = 0; a < 3; ++a) {
        std::int32_t q;
        if (!quantiseLasCoordinate(lo[a], 0.0, q) || !quantiseLasCoordinate(hi[a], 0.0, q))
            return fail("the cloud spans more than " + lasReachText(cloud.coordinateSystem.horizontal) +
                        " from its origin: its coordinates do not fit");
    }

    const bool withNormals = n > 0 && cloud.normals.size() == n;
    const bool classes = cloud.classes.size() == n;
    const bool override = colourOverride && colourOverride->size() == 3 * n;
    LasFileSink sink("ZELTA");
    if (!sink.open(path, withNormals, nullptr, true)) return fail("cannot open the file for writing");
    sink.setOffset(offset[0], offset[1], offset[2]);
    for (std::uint64_t i = 0; i < n; ++i) {
        const OctPoint& p = cloud.points[i];
        LasPointIn in;
        in.x = double(p.x) + d[0];
        in.y = double(p.y) + d[1];
        in.z = double(p.z) + d[2];
        // 257 spreads 8 bits evenly over 16: 0 stays 0, 128 becomes 32,896 and 255 becomes exactly
        // 65,535. The colours below use the same factor.
        in.intensity = static_cast<std::uint16_t>(p.a * 257u);
        in.classification = classes ? cloud.classes[i] : 1;
        const std::uint8_t* rgb = override ? colourOverride->data() + 3 * i : nullptr;
        in.red = static_cast<std::uint16_t>((rgb ? rgb[0] : p.r) * 257u);
        in.green = static_cast<std::uint16_t>((rgb ? rgb[1] : p.g) * 257u);
        in.blue = static_cast<std::uint16_t>((rgb ? rgb[2] : p.b) * 257u);
        if (withNormals) std::memcpy(&in.normal, &cloud.normals[i], 4);
        sink.addRelative(in);
        // The first pass took the progress up to 0.2 and this one takes the rest, with a report
        // every 262,144 points.
        if (progress && (i & 0x3FFFF) == 0) progress(0.2f + 0.8f * float(double(i) / double(n)));
    }
    switch (sink.commit()) {
    case LasFileSink::Commit::ok: break;
    case LasFileSink::Commit::writeFailed: return fail("write failed (disk full?)" + sink.lastError());
    case LasFileSink::Commit::renameFailed: return fail("could not move the written LAS file into place");
    default: return fail("write failed (disk full?)");
    }
    // Comes after the commit, so a failure here is reported although the LAS file is already in
    // place. A cloud without a system has an old sidecar removed instead.
    if (std::string why; !writePrjSidecar(path, cloud.coordinateSystem, why))
        return fail("cannot write its coordinate system: " + why);
    if (progress) progress(1.f);
    return true;
}

}  // namespace zelt
