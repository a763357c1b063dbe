// The edits of a cloud merged into one journal, and the classes of its stored points with the runs of the
// save written over them.
#include <algorithm>
#include <map>

#include "cloud/octree/octree_reader.h"
#include "project/pack_save.h"

namespace zelt {

namespace {

// Lays a cloud's class runs and deletions over what its source already stores. buildJournal
// gathers old and new edits in two maps keyed by stored index, then flattens them into the
// journal's parallel lists, while mergedClasses writes the runs straight onto a full class array.
// Both refuse a run that ends past the stored point count.
constexpr std::uint64_t kClassBlock = 16777216;
constexpr std::uint64_t kClassCacheBlock = 65536;

// Looks at the last index alone, so the list must be ascending; an empty list passes even when n
// is zero.
bool indicesBelow(const std::vector<std::uint64_t>& sorted, std::uint64_t n)
{
    return sorted.empty() || sorted.back() < n;
}

}  // namespace

bool PackSaveCloud::buildJournal(std::uint64_t n, EditJournal& out, std::string& error, std::string* ignoredNote) const
{
    // The journal in memory goes first; the source's own is loaded only when there is none, and
    // with neither the merge starts empty.
    std::shared_ptr<const EditJournal> base = journal;
    if (!base && source) base = loadEditJournal(*source);
    // A journal that names points past the stored ones belongs to other points: it is damaged.
    if (base && (!indicesBelow(base->deleted, n) || !indicesBelow(base->reclassified, n))) {
        if (ignoredNote) *ignoredNote = "the stored edits of " + name + " name points it does not have and were left out";
        base.reset();
    }
    std::map<std::uint64_t, std::uint8_t> deletedClass;
    std::map<std::uint64_t, std::pair<std::uint8_t, std::uint8_t>> reclass;
    if (base) {
        for (std::size_t i = 0; i < base->deleted.size(); ++i)
            deletedClass[base->deleted[i]] = i < base->deletedClasses.size() ? base->deletedClasses[i] : 0;
        for (std::size_t i = 0; i < base->reclassified.size(); ++i)
            reclass[base->reclassified[i]] = {base->oldClasses[i], base->newClasses[i]};
    }
    // A class file shorter than n is not read at all here; the old classes then count as 0.
    const bool classesReadable = source && source->exists(octree_file::classes) && source->size(octree_file::classes) >= n;
    OctreeReader reader(source.get());
    std::string stored;
    for (const auto& [first, bytes] : classRuns) {
        if (first + bytes.size() > n) {
            error = "the classes do not match the stored points";
            return false;
        }
        // Working in blocks bounds the comparison buffer: a run of 20000000 bytes is compared as
        // 16777216 and then 3222784.
        for (std::uint64_t at = 0; at < bytes.size(); at += kClassBlock) {
            const std::uint64_t len = std::min<std::uint64_t>(kClassBlock, bytes.size() - at);
            stored.assign(len, '\0');
            if (classesReadable && !reader.read(octree_file::classes, first + at, stored.data(), len)) {
                error = "cannot read class.bin";
                return false;
            }
            for (std::uint64_t k = 0; k < len; ++k) {
                const auto was = std::uint8_t(stored[k]), now = std::uint8_t(bytes[at + k]);
                // A point set back to its stored class needs no record, so an entry from the older
                // journal goes too.
                if (was == now) reclass.erase(first + at + k);
                else reclass[first + at + k] = {was, now};
            }
        }
    }
    std::string cache;
    // Block starts are multiples of 65536, so this value matches none and the first lookup has to
    // read.
    std::uint64_t cacheStart = ~std::uint64_t(0);
    for (std::uint64_t k : deleted) {
        if (deletedClass.count(k)) continue;
        if (k >= n) {
            error = "the deleted points do not match the stored ones";
            return false;
        }
        std::uint8_t cls = 0;
        if (classesReadable) {
            // With n = 100000 and k = 70000, start is 65536, 34464 bytes are loaded and the class
            // sits at offset 4464. Sorted deletions in one block share a single read.
            const std::uint64_t start = k / kClassCacheBlock * kClassCacheBlock;
            if (start != cacheStart) {
                cache.assign(std::min(kClassCacheBlock, n - start), '\0');
                if (!reader.read(octree_file::classes, start, cache.data(), cache.size())) {
                    error = "cannot read class.bin";
                    return false;
                }
                cacheStart = start;
            }
            cls = std::uint8_t(cache[k - start]);
        }
        deletedClass[k] = cls;
    }
    // Written only after the checks and reads have passed, so a failure leaves out untouched. The
    // maps iterate in ascending order, which keeps the lists sorted.
    out = EditJournal{};
    for (const auto& [k, c] : deletedClass) {
        out.deleted.push_back(k);
        out.deletedClasses.push_back(c);
    }
    for (const auto& [k, fromTo] : reclass) {
        out.reclassified.push_back(k);
        out.oldClasses.push_back(fromTo.first);
        out.newClasses.push_back(fromTo.second);
    }
    return true;
}

bool PackSaveCloud::mergedClasses(std::uint64_t n, std::string& out, std::string& error) const
{
    out.assign(n, '\0');
    if (source && source->exists(octree_file::classes)) {
        // Points past the end of a short class file keep class 0.
        const std::uint64_t len = std::min<std::uint64_t>(n, source->size(octree_file::classes));
        OctreeReader reader(source.get());
        if (len > 0 && !reader.read(octree_file::classes, 0, out.data(), len)) {
            error = "cannot read class.bin";
            return false;
        }
    }
    for (const auto& [first, bytes] : classRuns) {
        if (first + bytes.size() > n) {
            error = "the classes do not match the stored points";
            return false;
        }
        std::copy(bytes.begin(), bytes.end(), out.begin() + std::ptrdiff_t(first));
    }
    return true;
}

}  // namespace zelt
