// Storing one cloud into the pack a save writes: its files taken over, copied or stored anew, with its edits
// kept as a journal or, once a quarter of its points are deleted, written into compacted point files.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "cloud/formats/las_export.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_reader.h"
#include "core/checksum.h"
#include "platform/file.h"
#include "project/pack_save.h"

namespace zelt {

namespace fs = std::filesystem;

namespace {

// Bytes of one node record in hierarchy.bin. The code here touches two fields of it: the byte
// offset of the node's points at byte 8 (64 bits) and their count at byte 16 (32 bits).
constexpr std::uint64_t kNodeSize = 40;
constexpr std::uint64_t kClassBakeFloor = 4000000;

// Joins neighbouring reclassified points into runs of a first index and one class byte per point.
// Indices 5, 6, 7, 10 give a run at 5 with three bytes and a run at 10 with one. A run grows just
// at its end, so the indices need to ascend for neighbours to meet.
std::vector<std::pair<std::uint64_t, std::string>> runsOf(const EditJournal& j)
{
    std::vector<std::pair<std::uint64_t, std::string>> runs;
    for (std::size_t i = 0; i < j.reclassified.size(); ++i) {
        const std::uint64_t k = j.reclassified[i];
        if (!runs.empty() && runs.back().first + runs.back().second.size() == k) runs.back().second += char(j.newClasses[i]);
        else runs.push_back({k, std::string(1, char(j.newClasses[i]))});
    }
    return runs;
}

// One node's share of a compaction: first and count are its points in the source, low and high
// bound its part of the sorted deleted list (high excluded), newFirst and kept are its points in
// the compacted files.
struct NodeKeep {
    std::uint64_t first = 0, count = 0;
    std::size_t low = 0, high = 0;
    std::uint64_t newFirst = 0, kept = 0;
};

// Fills one cloud's entry file by file, each step writing bytes through the pack writer and then
// recording the returned reference under the file's name. A step that fails returns false with the
// reason in error, and the callers here stop at once. It holds references only, so the writer,
// cloud, entry and error string must outlive it.
struct CloudPacker {
    pack::PackWriter& writer;
    const PackSaveCloud& cloud;
    bool samePack;
    pack::CloudEntry& entry;
    std::string& error;

    bool writerFailed(const std::string& text)
    {
        error = text;
        return false;
    }

    bool packBytes(std::string_view name, const void* data, std::uint64_t size)
    {
        pack::BlobRef ref;
        std::string e;
        if (!writer.putBytes(data, size, false, ref, &e, pack::codingForFile(name))) return writerFailed(e);
        entry.setFile(name, std::move(ref));
        return true;
    }

    bool packText(std::string_view name, const std::string& text)
    {
        // Empty text means the cloud has no such file, so a reference set earlier under the name
        // is dropped instead of storing an empty one.
        if (text.empty()) {
            entry.removeFile(name);
            return true;
        }
        pack::BlobRef ref;
        std::string e;
        if (!writer.putBytes(text.data(), text.size(), true, ref, &e)) return writerFailed(e);
        entry.setFile(name, std::move(ref));
        return true;
    }

    bool packDiskFile(std::string_view name, const std::string& path)
    {
        std::error_code ec;
        const auto size = fs::file_size(fs::path(path), ec);
        // A file whose size cannot be read counts as absent: the entry goes without it and the
        // save continues.
        if (ec) return true;
        pack::BlobRef ref;
        std::string e;
        // Large files are handed over by path and range, so they are not held in memory here;
        // small ones are read whole and stored as bytes.
        if (size > pack::kInlineLimit) {
            if (!writer.putFile(path, 0, size, ref, &e, pack::codingForFile(name))) return writerFailed(e);
        } else {
            std::string bytes;
            if (!platform::readWholeFile(fs::path(path), bytes, e)) return writerFailed("cannot read " + path);
            if (!writer.putBytes(bytes.data(), bytes.size(), true, ref, &e)) return writerFailed(e);
        }
        entry.setFile(name, std::move(ref));
        return true;
    }

    // Picks the cheapest way to carry one file of the source. Bytes held in memory as an override
    // win over the stored file, a missing file is no error, a folder source is read from disk, and
    // a pack source gives its existing blob.
    bool packFile(OctreeFileKind kind)
    {
        const OctreeSource& src = *cloud.source;
        const std::string_view name = octreeFileName(kind);
        if (auto bytes = src.override(kind))
            return kind == octree_file::gridText ? packText(name, *bytes) : packBytes(name, bytes->data(), bytes->size());
        if (!src.exists(kind)) return true;
        if (!src.isPack()) return packDiskFile(name, (fs::path(src.folder) / fs::path(std::string(name))).string());
        const pack::BlobRef* old = src.entry.findFile(name);
        if (!old) return true;
        // Within the same pack the old reference still points at the right bytes, and an inlined
        // one does not depend on the pack it came from, so neither needs its data written again.
        if (samePack || old->inlined) {
            entry.setFile(name, *old);
            return true;
        }
        pack::BlobRef ref;
        std::string e;
        const pack::FileCoding coding = pack::codingForFile(name);
        // A blob stored without coding, whose file name now calls for chunks, is read from the old
        // pack's byte range and coded anew; other blobs are taken over in the form they have.
        const bool ok = coding.chunked && old->coding == 0
                            ? writer.putFile(src.pack->path, old->offset, old->size, ref, &e, coding)
                            : writer.reuseBlob(*src.pack, *old, ref, &e);
        if (!ok) return writerFailed(e);
        entry.setFile(name, std::move(ref));
        return true;
    }

    // A file of the compacted cloud: every kept point's record of the source kind, node by node.
    bool copyFromSource(std::string_view name, std::uint64_t width, OctreeFileKind kind,
                        const std::vector<NodeKeep>& nodes, const std::vector<std::uint64_t>& deleted)
    {
        std::string e;
        if (!writer.beginFile(&e, pack::codingForFile(name))) return writerFailed(e);
        OctreeReader reader(cloud.source.get());
        std::string in, out;
        for (const NodeKeep& node : nodes) {
            if (node.count == 0) continue;
            in.resize(node.count * width);
            if (!reader.read(kind, node.first * width, in.data(), in.size()))
                return writerFailed("cannot read " + std::string(name));
            out.clear();
            // d walks the node's part of the deleted list in step with k. For first 100, count 4
            // and deleted 101 and 103, the records at k 0 and 2 are kept. The list must ascend
            // without repeats: a repeated index would hold d back and let later deleted points
            // through.
            std::size_t d = node.low;
            for (std::uint64_t k = 0; k < node.count; ++k) {
                if (d < node.high && deleted[d] == node.first + k) {
                    ++d;
                    continue;
                }
                out.append(in, k * width, width);
            }
            // A node whose points are all deleted adds nothing; its record remains in the
            // hierarchy with a count of 0.
            if (!out.empty() && !writer.appendFileBytes(out.data(), out.size(), &e)) return writerFailed(e);
        }
        pack::BlobRef ref;
        if (!writer.endFile(ref, &e)) return writerFailed(e);
        entry.setFile(name, std::move(ref));
        return true;
    }

    // The same filter as copyFromSource over an array in memory. data must hold a record for each
    // stored point, since it is indexed by the points' old positions; the range check in
    // packOctreeFiles keeps the nodes inside it.
    bool copyFromMemory(std::string_view name, const char* data, std::uint64_t width, const std::vector<NodeKeep>& nodes,
                        const std::vector<std::uint64_t>& deleted)
    {
        std::string e;
        if (!writer.beginFile(&e, pack::codingForFile(name))) return writerFailed(e);
        std::string out;
        for (const NodeKeep& node : nodes) {
            out.clear();
            std::size_t d = node.low;
            for (std::uint64_t k = 0; k < node.count; ++k) {
                if (d < node.high && deleted[d] == node.first + k) {
                    ++d;
                    continue;
                }
                out.append(data + (node.first + k) * width, width);
            }
            if (!out.empty() && !writer.appendFileBytes(out.data(), out.size(), &e)) return writerFailed(e);
        }
        pack::BlobRef ref;
        if (!writer.endFile(ref, &e)) return writerFailed(e);
        entry.setFile(name, std::move(ref));
        return true;
    }

    // Rewrites the point files without the deleted points. Node ranges past the stored points are refused
    // rather than read.
    bool packOctreeFiles(const PackSaveCloud& rec, const std::string& hierarchy, std::uint64_t n, std::uint64_t& keptOut)
    {
        const std::vector<std::uint64_t>& del = rec.deleted;
        // The node list is worked out once and drives each file below, so record i of points,
        // classes, normals and grid still means the same point afterwards. With nodes of 10 and 5
        // points and deleted 3, 4, 12, the first keeps 8 from 0 and the second keeps 4 from 8, 12
        // in total.
        std::vector<NodeKeep> nodes(hierarchy.size() / kNodeSize);
        std::uint64_t next = 0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            std::uint64_t offset = 0;
            std::uint32_t count = 0;
            std::memcpy(&offset, hierarchy.data() + i * kNodeSize + 8, 8);
            std::memcpy(&count, hierarchy.data() + i * kNodeSize + 16, 4);
            NodeKeep& k = nodes[i];
            // A point record takes 16 bytes, so a byte offset of 160 means point 10.
            k.first = offset / 16;
            k.count = count;
            // Subtracting instead of adding first and count keeps the test from wrapping around;
            // the first half makes sure that n - k.first is not negative.
            if (k.first > n || k.count > n - k.first) return writerFailed("its hierarchy.bin does not match its points");
            // Both searches rely on the deleted list being sorted; their distance is the number of
            // deleted points in the node.
            k.low = std::size_t(std::lower_bound(del.begin(), del.end(), k.first) - del.begin());
            k.high = std::size_t(std::lower_bound(del.begin(), del.end(), k.first + k.count) - del.begin());
            k.kept = k.count - (k.high - k.low);
            k.newFirst = next;
            next += k.kept;
        }
        keptOut = next;
        if (!copyFromSource("points.bin", 16, octree_file::points, nodes, del)) return false;
        // Just the offset and count of each record are patched in a copy; the other bytes of the
        // node stay as they were. A kept count is never above the old 32-bit one, so the narrowing
        // loses nothing.
        std::string h = hierarchy;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const std::uint64_t offset = nodes[i].newFirst * 16;
            const auto count = std::uint32_t(nodes[i].kept);
            std::memcpy(h.data() + i * kNodeSize + 8, &offset, 8);
            std::memcpy(h.data() + i * kNodeSize + 16, &count, 4);
        }
        if (!packBytes("hierarchy.bin", h.data(), h.size())) return false;
        const OctreeSource& src = *rec.source;
        // Class edits alone are reason enough for a class.bin, even when the source has none. The
        // runs are merged over the full n points first, because they use the old indices, and the
        // deleted points are filtered out after that.
        if (src.exists(octree_file::classes) || !rec.classRuns.empty()) {
            std::string classes;
            if (!rec.mergedClasses(n, classes, error)) return false;
            if (!copyFromMemory("class.bin", classes.data(), 1, nodes, del)) return false;
        }
        entry.removeFile("normals.bin");
        // Normals in memory come before the stored ones, but either is used only with exactly one
        // 4-byte normal per stored point. With another size the indices would not line up, and the
        // cloud is packed without normals.
        if (rec.normals && rec.normals->size() == n) {
            if (!copyFromMemory("normals.bin", reinterpret_cast<const char*>(rec.normals->data()), 4, nodes, del))
                return false;
        } else if (src.exists(octree_file::normals) && src.size(octree_file::normals) == 4 * n) {
            if (!copyFromSource("normals.bin", 4, octree_file::normals, nodes, del)) return false;
        }
        entry.removeFile("grid.bin");
        entry.removeFile("grid.txt");
        if (src.exists(octree_file::grid) && src.size(octree_file::grid) == 4 * n) {
            if (!copyFromSource("grid.bin", 4, octree_file::grid, nodes, del)) return false;
            std::string text;
            if (src.readAll(octree_file::gridText, text)) {
                std::istringstream in(text);
                std::vector<std::string> fields;
                for (std::string f; in >> f;) fields.push_back(f);
                if (fields.size() >= 11) {
                    std::uint64_t withCell = 0;
                    OctreeReader reader(&src);
                    std::string g;
                    for (const NodeKeep& node : nodes) {
                        g.resize(node.count * 4);
                        if (node.count && !reader.read(octree_file::grid, node.first * 4, g.data(), g.size())) break;
                        std::size_t d = node.low;
                        for (std::uint64_t k = 0; k < node.count; ++k) {
                            if (d < node.high && del[d] == node.first + k) {
                                ++d;
                                continue;
                            }
                            // The first two bytes of a grid record are the cell, with 0xFFFF
                            // meaning none. The cells are counted again over the kept points
                            // because grid.txt states that number.
                            std::uint16_t cell = 0;
                            std::memcpy(&cell, g.data() + k * 4, 2);
                            if (cell != 0xFFFF) ++withCell;
                        }
                    }
                    // Fields 6 and 7, counted from 0, hold the points with a cell and the points
                    // in total; the others are written back as read, joined by single spaces.
                    fields[6] = std::to_string(withCell);
                    fields[7] = std::to_string(keptOut);
                    std::string joined;
                    for (const auto& f : fields) joined += (joined.empty() ? "" : " ") + f;
                    if (!packText("grid.txt", joined + "\n")) return false;
                }
            }
        }
        return true;
    }
};

// True when references of the source can be used as they are in the pack being saved. The path
// alone is not enough: another pack may have taken that name, and offsets from the source would
// then point at foreign bytes, so the pack ids must agree too.
bool sourceIsSamePack(const PackSaveRequest& request, const OctreeSource& src)
{
    return !request.fresh && request.oldPack && src.isPack() && sameFile(src.pack->path, request.path) &&
           src.pack->toc.packId == request.oldPack->toc.packId;
}

// The stored count in "metadata.json" follows a compaction, so every reader of it agrees with points.bin.
std::string metadataWithCount(const std::string& text, std::uint64_t count)
{
    OctreeMetadata m;
    std::string e;
    // Empty on metadata that does not parse; the caller then keeps the copy it has already packed.
    if (!parseOctreeMetadata(text, m, e)) return {};
    m.pointCount = count;
    return formatOctreeMetadata(m);
}

}  // namespace

// Takes a placed cloud back to its own coordinates, relative to newOrigin. The pose is a
// column-major 4x4 matrix of rotation, one uniform scale s and translation, so the inverse is the
// transposed matrix divided by s squared. The scale is read from the first column alone; a pose
// with skew or unequal scales would not be undone by this.
void unposeCloudCopy(LoadedOctree& copy, const std::array<double, 16>& pose, const double shift[3],
                     const std::array<double, 3>& newOrigin, const double oldOrigin[3])
{
    const double* m0 = &pose[0];
    const double* m1 = &pose[4];
    const double* m2 = &pose[8];
    const double* t = &pose[12];
    const double s = std::sqrt(m0[0] * m0[0] + m0[1] * m0[1] + m0[2] * m0[2]);
    // Dotting with a column of length s multiplies by s, on top of the s already in the point,
    // hence s squared. With m0 = (0, 2, 0), t = (10, 0, 0) and the point (10, 6, 0), d is (0, 6,
    // 0) and x is 12 / 4 = 3 before back is taken off. A column near zero counts as scale 1 to
    // avoid dividing by zero.
    const double q = s > 1e-12 ? s * s : 1.0, r = s > 1e-12 ? s : 1.0;
    double back[3];
    // The shift and the move from the old to the new origin are joined in double and subtracted
    // before narrowing to float, so the difference of two large origins is not rounded first.
    for (int k = 0; k < 3; ++k) back[k] = shift[k] + newOrigin[std::size_t(k)] - oldOrigin[k];
    auto dot = [](const double* m, const double v[3]) { return m[0] * v[0] + m[1] * v[1] + m[2] * v[2]; };
    for (OctPoint& p : copy.points) {
        // Points with a NaN x are passed over and keep their place, so normals and other per-point
        // arrays still match by index.
        if (std::isnan(p.x)) continue;
        const double d[3] = {double(p.x) - t[0], double(p.y) - t[1], double(p.z) - t[2]};
        p.x = float(dot(m0, d) / q - back[0]);
        p.y = float(dot(m1, d) / q - back[1]);
        p.z = float(dot(m2, d) / q - back[2]);
    }
    auto component = [](double v) { return std::int8_t(std::clamp<long>(std::lround(v), -127, 127)); };
    for (OctNormal& n : copy.normals) {
        const double v[3] = {double(n.nx), double(n.ny), double(n.nz)};
        // Normals carry no scale, so just one factor s has to go: / q * r equals / s. The
        // translation plays no part for a direction.
        const double x = dot(m0, v) / q * r, y = dot(m1, v) / q * r, z = dot(m2, v) / q * r;
        n.nx = component(x), n.ny = component(y), n.nz = component(z);
    }
    for (int k = 0; k < 3; ++k) copy.cloudMin[k] = newOrigin[std::size_t(k)];
}

// Goes by way of a LAS file: the copy is written as cloud.las in the work folder and the octree is
// built from it beside that file. octreeFolder is set before the build, so it can name an
// incomplete folder when this returns false; the work folder is left for the caller to remove.
bool rebuildCloudCopy(const LoadedOctree& copy, const std::string& workFolder, std::string& octreeFolder,
                      std::string& error)
{
    std::error_code ec;
    fs::create_directories(fs::path(workFolder), ec);
    if (ec) {
        error = "cannot create " + workFolder;
        return false;
    }
    const std::string las = (fs::path(workFolder) / "cloud.las").string();
    if (!writeLoadedCloudToLas(las, copy, &error, nullptr, nullptr, nullptr)) return false;
    octreeFolder = (fs::path(workFolder) / "cloud.las.octree").string();
    return buildOctree(las, octreeFolder, nullptr, nullptr, &error);
}

namespace {

// The rebuild road: the copy becomes a fresh octree in a work folder of its own, and that folder is packed as
// the cloud, with the crops and names the cloud has now.
bool packRebuilt(pack::PackWriter& writer, const PackSaveRequest& request, const PackSaveCloud& cloud,
                 pack::CloudEntry& entry, std::string& error, bool& pointsChanged, std::vector<std::string>* notes)
{
    if (!request.rebuild) {
        error = "no rebuild";
        return false;
    }
    // The folder name is a hash of the cloud's name, so characters that a path cannot hold do no
    // harm and clouds saved together get folders of their own.
    const std::string work =
        (fs::path(request.workFolder) / std::to_string(fnv1a64(cloud.name, 0x14650fb0739d0383ull))).string();
    std::string folder;
    if (!request.rebuild(*cloud.rebuildFrom, work, folder, error)) return false;
    PackSaveCloud built;
    built.name = cloud.name;
    built.source = OctreeSource::forFolder(folder);
    built.meta = cloud.meta;
    built.stationPath = cloud.stationPath;
    built.timePath = cloud.timePath;
    // The cloud's own text if it has one, even an empty one, otherwise what its old source stores.
    // The new octree folder comes from points alone, so these texts have to be brought along by
    // hand.
    auto storedText = [&](bool own, const std::string& text, OctreeFileKind kind) {
        std::string out;
        if (own) return text;
        if (cloud.source && cloud.source->exists(kind)) cloud.source->readAll(kind, out);
        return out;
    };
    built.hasCrops = true;
    built.cropsText = storedText(cloud.hasCrops, cloud.cropsText, octree_file::crops);
    built.hasNames = true;
    built.namesText = storedText(cloud.hasNames, cloud.namesText, octree_file::names);
    bool changed = false, journalChanged = false;
    std::shared_ptr<const EditJournal> journal;
    // built has no rebuildFrom, so this call takes the ordinary road for a folder and does not
    // come back here. Its change flags and journal stay local: the caller is told of changed
    // points and gets no journal.
    const bool ok = packCloud(writer, request, built, entry, error, changed, journal, journalChanged, notes);
    entry.removeFile("edits.bin");
    // The work folder goes; the entry keeps naming where the cloud came from.
    entry.sourceFolder = cloud.meta.sourceFolder;
    if (entry.sourceFolder.empty() && cloud.source)
        entry.sourceFolder = cloud.source->isPack() ? cloud.source->entry.sourceFolder : cloud.source->folder;
    if (ok && cloud.source && cloud.source->isPack()) {
        const pack::CloudEntry& old = cloud.source->entry;
        // Only inlined references can move over as they stand, the same rule as in packFile.
        for (const char* name : {"station.txt", "time.txt"})
            if (const pack::BlobRef* ref = old.findFile(name); ref && ref->inlined) entry.setFile(name, *ref);
        entry.lasOffset = old.lasOffset;
        entry.hasLasOffset = old.hasLasOffset;
        // Packing from a folder has set both revisions to 1. They continue from the old entry
        // instead, so an entry at 7 becomes 8 and the rewritten points do not appear older than
        // the ones they replace.
        entry.revision = old.revision + 1;
        entry.pointsRevision = old.pointsRevision + 1;
    }
    std::error_code ec;
    fs::remove_all(fs::path(work), ec);
    pointsChanged = ok;
    return ok;
}

}  // namespace

// Tries the cheap ways first: an entry already saved in the old pack, then a rebuild if one is
// asked for, then an unchanged cloud of the same pack. What is left is packed file by file, with
// edits going to a journal, a new class.bin or compacted files. On false the entry may be partly
// filled and error says why.
bool packCloud(pack::PackWriter& writer, const PackSaveRequest& request, const PackSaveCloud& cloud,
               pack::CloudEntry& entry, std::string& error, bool& pointsChanged,
               std::shared_ptr<const EditJournal>& journalOut, bool& journalChanged, std::vector<std::string>* notes)
{
    pointsChanged = journalChanged = false;
    journalOut.reset();
    // Taken before the source is looked at, so such a cloud needs none. If the old pack has no
    // entry of that name, the save goes on with the ordinary steps.
    if (cloud.savedBefore && !request.fresh && request.oldPack) {
        if (const pack::CloudEntry* kept = request.oldPack->toc.findCloud(cloud.name)) {
            entry = *kept;
            return true;
        }
    }
    if (cloud.rebuildFrom) return packRebuilt(writer, request, cloud, entry, error, pointsChanged, notes);
    if (!cloud.source) {
        error = "it has no files to save";
        return false;
    }
    const OctreeSource& src = *cloud.source;
    const bool samePack = sourceIsSamePack(request, src);
    if (cloud.unchanged && samePack) {
        entry = src.entry;
        // The files are reused whole, yet the cloud may have been renamed since, so the name is
        // set again.
        entry.name = cloud.name;
        return true;
    }
    entry = cloud.meta;
    entry.name = cloud.name;
    // References that came along in meta need not belong to the pack being written; the files are
    // recorded afresh below.
    entry.files.clear();
    if (src.isPack()) {
        entry.revision = src.entry.revision + 1;
        // pointsRevision is carried unchanged here and rises only if the points are rewritten
        // below, while revision rises with each save that gets this far.
        entry.pointsRevision = src.entry.pointsRevision;
        entry.lasOffset = src.entry.lasOffset;
        entry.hasLasOffset = src.entry.hasLasOffset;
        if (entry.sourceFolder.empty()) entry.sourceFolder = src.entry.sourceFolder;
    } else {
        entry.revision = 1;
        entry.pointsRevision = 1;
        if (entry.sourceFolder.empty()) entry.sourceFolder = src.folder;
    }
    CloudPacker p{writer, cloud, samePack, entry, error};
    if (!p.packFile(octree_file::metadata)) return false;
    std::string metadata;
    if (src.readAll(octree_file::metadata, metadata)) {
        findJsonVec3(metadata, "\"cloudMin\"", entry.cloudMin);
        findJsonVec3(metadata, "\"cloudMax\"", entry.cloudMax);
    }
    std::string hierarchy;
    // Must be a whole number of node records: 400 bytes are 10 nodes, 410 are refused, because
    // packOctreeFiles would leave the tail unread.
    if (!src.readAll(octree_file::hierarchy, hierarchy) || hierarchy.empty() || hierarchy.size() % kNodeSize) {
        error = "cannot read its hierarchy.bin";
        return false;
    }
    const std::uint64_t n = src.size(octree_file::points) / 16;
    // A stored journal from a folder or another pack goes through buildJournal as well; only one
    // from this very pack is carried over as a file on the other road.
    const bool journalRoad = !cloud.deleted.empty() || !cloud.classRuns.empty() || cloud.forceJournal ||
                             (!samePack && src.exists(octree_file::edits));
    if (journalRoad) {
        EditJournal j;
        std::string ignored;
        if (!cloud.buildJournal(n, j, error, &ignored)) return false;
        if (!ignored.empty() && notes) notes->push_back(ignored);
        journalChanged = true;
        // A quarter or more: with 1000 points, 250 deleted ones lead to compaction and 249 stay in
        // the journal. An empty list is ruled out first, since a cloud of 0 points would pass the
        // comparison.
        if (!j.deleted.empty() && 4 * j.deleted.size() >= n) {
            // Compaction works from the journal's lists, not from the edits passed in, so what
            // buildJournal merged or left out holds for the point files too.
            PackSaveCloud copy = cloud;
            copy.deleted = j.deleted;
            copy.classRuns = runsOf(j);
            std::uint64_t kept = 0;
            if (!p.packOctreeFiles(copy, hierarchy, n, kept)) return false;
            entry.pointCount = kept;
            // A journal names points by their old positions, which no longer hold after the
            // rewrite. journalOut stays empty for the same reason.
            entry.removeFile("edits.bin");
            entry.pointsRevision = src.isPack() ? src.entry.pointsRevision + 1 : 1;
            const std::string counted = metadataWithCount(metadata, kept);
            // Replaces the metadata.json packed at the start. The test for empty matters, since
            // packText would take empty text as an order to remove the file.
            if (!counted.empty() && !p.packText("metadata.json", counted)) return false;
            pointsChanged = true;
        } else {
            if (!p.packFile(octree_file::hierarchy) || !p.packFile(octree_file::points)) return false;
            // For 16 million points n / 8 is 2 million, so the floor of 4 million counts; for 80
            // million the limit is 10 million. Up to the limit the changed classes stay in the
            // journal and the stored class.bin is carried over.
            const std::uint64_t bakeAt = std::max<std::uint64_t>(kClassBakeFloor, n / 8);
            if (src.exists(octree_file::classes) && src.size(octree_file::classes) >= n && j.reclassified.size() > bakeAt) {
                PackSaveCloud copy = cloud;
                copy.classRuns = runsOf(j);
                std::string classes;
                if (!copy.mergedClasses(n, classes, error)) return false;
                if (!p.packBytes("class.bin", classes.data(), classes.size())) return false;
                // The journal also remembers the class of each deleted point; it is brought in
                // line with the class.bin just written. The reclassified lists are then emptied,
                // as that file already contains their changes.
                for (std::size_t i = 0; i < j.deleted.size(); ++i) j.deletedClasses[i] = std::uint8_t(classes[j.deleted[i]]);
                j.reclassified.clear();
                j.oldClasses.clear();
                j.newClasses.clear();
            } else if (!p.packFile(octree_file::classes)) {
                return false;
            }
            if (cloud.normals && cloud.normals->size() == n) {
                if (!p.packBytes("normals.bin", cloud.normals->data(), n * 4)) return false;
            } else if (!p.packFile(octree_file::normals)) {
                return false;
            }
            if (!p.packFile(octree_file::grid) || !p.packFile(octree_file::gridText)) return false;
            // Can come out empty after the classes were baked and nothing is deleted; the entry
            // then has no edits.bin and journalOut stays null, which makes the count below n.
            if (j.empty()) {
                entry.removeFile("edits.bin");
            } else {
                const std::string bytes = EditJournal::encode(j);
                pack::BlobRef ref;
                std::string e;
                if (!writer.putBytes(bytes.data(), bytes.size(), true, ref, &e)) {
                    error = e;
                    return false;
                }
                entry.setFile("edits.bin", std::move(ref));
                journalOut = std::make_shared<const EditJournal>(j);
            }
            entry.pointCount = n - (journalOut ? journalOut->deleted.size() : 0);
        }
    } else {
        // No edits to merge: the files are carried over as they are, together with a journal
        // stored in this same pack.
        for (OctreeFileKind k : {octree_file::hierarchy, octree_file::points, octree_file::classes})
            if (!p.packFile(k)) return false;
        if (cloud.normals && cloud.normals->size() == n) {
            if (!p.packBytes("normals.bin", cloud.normals->data(), n * 4)) return false;
        } else if (!p.packFile(octree_file::normals)) {
            return false;
        }
        for (OctreeFileKind k : {octree_file::grid, octree_file::gridText, octree_file::edits})
            if (!p.packFile(k)) return false;
        auto stored = loadEditJournal(src);
        // A stored journal naming points past the stored ones does not count against them.
        const bool usable = stored && (stored->deleted.empty() || stored->deleted.back() < n);
        entry.pointCount = n - (usable ? stored->deleted.size() : 0);
    }
    // Text the cloud brings itself wins, and empty text then removes the file; without it the
    // stored file is carried over.
    if (!(cloud.hasCrops ? p.packText("crops.txt", cloud.cropsText) : p.packFile(octree_file::crops))) return false;
    if (!(cloud.hasNames ? p.packText("names.txt", cloud.namesText) : p.packFile(octree_file::names))) return false;
    for (auto [kind, path] : {std::pair{octree_file::station, &cloud.stationPath}, std::pair{octree_file::time, &cloud.timePath}}) {
        // With a folder source, station and time come from paths given with the cloud, not from
        // the octree folder, unless an override holds their bytes. An empty path means there is no
        // such file.
        if (src.isPack() || src.override(kind)) {
            if (!p.packFile(kind)) return false;
        } else if (!path->empty() && !p.packDiskFile(octreeFileName(kind), *path)) {
            return false;
        }
    }
    return true;
}

}  // namespace zelt
