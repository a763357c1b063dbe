#include <algorithm>
#include <cmath>
#include <cstring>

#include "cloud/octree/octree_build_builder.h"
#include "platform/file.h"
#include "platform/utf8_path.h"

namespace zelt::octree_build {

namespace {

std::uint8_t rampChannel(double t, double shift)
{
    const double v = std::clamp(1.5 - std::fabs(4.0 * t - shift), 0.0, 1.0);
    return static_cast<std::uint8_t>(static_cast<int>(v * 255.0 + 0.5));
}

}  // namespace

// One working record from a source point (the normal, when there is one, is its sidecar's 4 bytes).
void Builder::makeRecord(const LasPoint& p, const std::uint8_t* normal, WorkRec& r) const
{
    placeRecord(p, r);
    if (positionsOnly_) return;
    if (hasColor_) {
        if (lowByteColor_) {
            r.rgba[0] = static_cast<std::uint8_t>(p.red);
            r.rgba[1] = static_cast<std::uint8_t>(p.green);
            r.rgba[2] = static_cast<std::uint8_t>(p.blue);
        } else {
            r.rgba[0] = static_cast<std::uint8_t>(p.red >> 8);
            r.rgba[1] = static_cast<std::uint8_t>(p.green >> 8);
            r.rgba[2] = static_cast<std::uint8_t>(p.blue >> 8);
        }
    } else {
        const double t = std::clamp((p.z - bmin_[2]) / zext_, 0.0, 1.0);
        r.rgba[0] = rampChannel(t, 3.0);
        r.rgba[1] = rampChannel(t, 2.0);
        r.rgba[2] = rampChannel(t, 1.0);
    }
    r.rgba[3] = alphaOfIntensity_[p.intensity];
    r.cls = p.cls & classMask_;
    if (normal) std::memcpy(r.normal, normal, 4);
    else std::memset(r.normal, 0, 4);
}

void Builder::mapIntensities()
{
    idelta_ = imax_ > imin_ ? double(imax_ - imin_) : 1.0;
    // A table of the 65,536 intensities in place of a division a point.
    alphaOfIntensity_.resize(65536);
    for (std::uint32_t i = 0; i < 65536; ++i) {
        const float a = static_cast<float>((double(i) - double(imin_)) / idelta_ * 255.0);
        alphaOfIntensity_[i] = static_cast<std::uint8_t>(std::clamp(a, 0.0f, 255.0f));
    }
}

// What a bounds pass gathers over the points it reads.
struct Builder::Bounds {
    double min[3] = {1e300, 1e300, 1e300}, max[3] = {-1e300, -1e300, -1e300};
    std::uint32_t imin = 65535, imax = 0, colorMax = 0;

    // Up to `count` further points of `reader`, `step` at a time; how many it read. Where the stored integers
    // give the coordinates' bounds the points are not decoded: that is most of the pass's work.
    std::uint64_t scan(LasReader& reader, std::uint64_t count, std::uint64_t step)
    {
        std::uint64_t done = 0;
        if (lasExtentsGiveBounds(reader.header)) {
            LasExtents stored;
            for (std::uint64_t m = 1; done < count && m > 0; done += m)
                m = reader.readExtents(stored, std::min(step, count - done));
            if (done == 0) return 0;
            double lo[3], hi[3];
            lasBoundsOf(reader.header, stored, lo, hi);
            for (int a = 0; a < 3; ++a) {
                min[a] = std::min(min[a], lo[a]);
                max[a] = std::max(max[a], hi[a]);
            }
            imin = std::min(imin, stored.intensityMin);
            imax = std::max(imax, stored.intensityMax);
            colorMax = std::max(colorMax, stored.colorMax);
            return done;
        }
        std::vector<LasPoint> batch;
        for (std::uint64_t m = 1; done < count && m > 0; done += m) {
            m = reader.read(batch, std::min(step, count - done));
            for (const LasPoint& p : batch) {
                for (int a = 0; a < 3; ++a) {
                    const double v = a == 0 ? p.x : a == 1 ? p.y : p.z;
                    min[a] = std::min(min[a], v);
                    max[a] = std::max(max[a], v);
                }
                imin = std::min<std::uint32_t>(imin, p.intensity);
                imax = std::max<std::uint32_t>(imax, p.intensity);
                colorMax = std::max<std::uint32_t>(colorMax, std::max({p.red, p.green, p.blue}));
            }
        }
        return done;
    }
};

// The cloud's bounds, intensity range and largest colour value, and its point count: on all cores where the
// source allows, else in order to where its points end.
void Builder::scanBounds(LasReader& reader, std::uint64_t batchSize)
{
    if (scanBoundsInParallel(reader)) return;
    Bounds all;
    sourceCount_ = all.scan(reader, UINT64_MAX, batchSize);
    std::copy(all.min, all.min + 3, bmin_);
    std::copy(all.max, all.max + 3, bmax_);
    imin_ = all.imin;
    imax_ = all.imax;
    colorMax_ = all.colorMax;
}

// An uncompressed source is read on all cores, each worker through a reader of its own over its own range of
// points. The bounds are the same whichever order the points are seen in.
bool Builder::scanBoundsInParallel(const LasReader& reader)
{
    const std::uint64_t n = reader.header.pointCount;
    const std::uint64_t T = parallelWorkerCount(n);
    if (reader.header.compressed || T <= 1) return false;
    struct Part {
        Bounds bounds;
        bool whole = false;
    };
    std::vector<Part> parts(T);
    parallelFor(n, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
        LasReader r;
        if (!r.open(input_, nullptr) || !r.seek(b)) return;
        // Kept in a local and written once when whole: the parts share cache lines, which a write a point to
        // them would have every core wait on.
        Part part;
        part.whole = part.bounds.scan(r, e - b, kSourceBatch) == e - b;
        parts[k] = part;
    });
    // A range that read short (a file cut off, a read error): the pass in order finds where the points end.
    for (const Part& part : parts)
        if (!part.whole) return false;
    for (const Part& part : parts) {
        for (int a = 0; a < 3; ++a) {
            bmin_[a] = std::min(bmin_[a], part.bounds.min[a]);
            bmax_[a] = std::max(bmax_[a], part.bounds.max[a]);
        }
        imin_ = std::min(imin_, part.bounds.imin);
        imax_ = std::max(imax_, part.bounds.imax);
        colorMax_ = std::max(colorMax_, part.bounds.colorMax);
    }
    sourceCount_ = n;
    return true;
}

void Builder::openNormals()
{
    const fs::path sp = pathFromUtf8(input_ + ".normals");
    std::error_code ec;
    if (!fs::is_regular_file(sp, ec)) return;
    char head[16] = {};
    std::string why;
    hasNormals_ = sidecar_.open(sp, platform::FileMode::Read, why) && sidecar_.readAt(0, head, 16, why);
    std::uint64_t count = 0;
    std::memcpy(&count, head + 8, 8);
    hasNormals_ = hasNormals_ && std::memcmp(head, "ZELTNRM1", 8) == 0 && count == sourceCount_;
    if (!hasNormals_) sidecar_.close();
}

// The normals of points [at, at + n), after the magic and the count. Points past the end of a short sidecar get
// zero normals, as do the rest of a point whose four bytes are cut off.
bool Builder::readNormals(std::uint64_t at, std::uint64_t n, std::vector<std::uint8_t>& nrm)
{
    nrm.assign(n * 4, 0);
    std::size_t got = 0;
    std::string why;
    sidecar_.readSomeAt(16 + at * 4, nrm.data(), n * 4, got, why);
    if (got < n * 4) std::fill(nrm.begin() + static_cast<std::ptrdiff_t>(got - got % 4), nrm.end(), 0);
    return got == n * 4;
}

// The source's points as working records, in order, about `roundRecs` at a time: place(start, n) says where
// the records of points [start, start + n) go, take(start, got) has them once they are there. An uncompressed
// source is read on all cores, each worker through a reader of its own over its own block of the round.
bool Builder::convertRounds(LasReader& reader, std::uint64_t roundRecs, float from, float to,
                            const std::function<WorkRec*(std::uint64_t, std::uint64_t)>& place,
                            const std::function<bool(std::uint64_t, std::uint64_t)>& take, std::uint64_t& converted)
{
    converted = 0;
    const std::uint64_t T = parallelWorkerCount(sourceCount_);
    if (!reader.header.compressed && T > 1 && sourceCount_ == reader.header.pointCount) {
        const std::uint64_t block = std::max<std::uint64_t>(16384, (roundRecs + T - 1) / T);
        std::vector<LasReader> readers(T);
        std::vector<char> opened(T, 0);
        std::vector<std::uint64_t> got(T);
        for (std::uint64_t start = 0; start < sourceCount_;) {
            WorkRec* const round = place(start, std::min(sourceCount_ - start, T * block));
            parallelFor(T, T, [&](std::uint64_t, std::uint64_t kb, std::uint64_t ke) {
                std::vector<LasPoint> batch;
                std::vector<std::uint8_t> nrm;
                for (std::uint64_t k = kb; k < ke; ++k) {
                    got[k] = 0;
                    const std::uint64_t b = std::min(sourceCount_, start + k * block);
                    const std::uint64_t e = std::min(sourceCount_, b + block);
                    if (b == e) continue;
                    LasReader& r = readers[k];
                    if (!opened[k]) opened[k] = r.open(input_, nullptr) ? 1 : 2;
                    if (opened[k] != 1 || !r.seek(b)) continue;
                    WorkRec* out = round + (b - start);
                    for (std::uint64_t at = b; at < e;) {
                        const std::uint64_t want = std::min<std::uint64_t>(kSourceBatch, e - at);
                        const std::uint64_t m = positionsOnly_ ? r.readPositions(batch, want) : r.read(batch, want);
                        if (m == 0) break;
                        if (hasNormals_) readNormals(at, m, nrm);
                        for (std::uint64_t i = 0; i < m; ++i)
                            makeRecord(batch[i], hasNormals_ ? &nrm[i * 4] : nullptr, out[at - b + i]);
                        at += m;
                        got[k] += m;
                    }
                }
            });
            // A block that read short ends the points there, as a pass in order would have found.
            bool shortBlock = false;
            std::uint64_t inRound = 0;
            for (std::uint64_t k = 0; k < T && !shortBlock; ++k) {
                const std::uint64_t b = std::min(sourceCount_, start + k * block);
                const std::uint64_t want = std::min(sourceCount_, b + block) - b;
                inRound += got[k];
                shortBlock = got[k] < want;
                if (shortBlock) convertWarning_ = readers[k].warning();
            }
            if (inRound > 0 && !take(start, inRound)) return false;
            converted += inRound;
            start += T * block;
            report(static_cast<float>(from + (to - from) * double(converted) / double(sourceCount_)), "Converting points...");
            if (shortBlock) break;
        }
        return true;
    }
    reader.rewind();
    std::vector<LasPoint> batch;
    std::vector<std::uint8_t> nrm;
    bool sidecarInUse = hasNormals_;
    for (;;) {
        const std::uint64_t n =
            positionsOnly_ ? reader.readPositions(batch, roundRecs) : reader.read(batch, roundRecs);
        if (n == 0) break;
        // A failed read ends the sidecar's use: points from there on get zero normals.
        if (sidecarInUse) sidecarInUse = readNormals(converted, n, nrm);
        else nrm.clear();
        WorkRec* const out = place(converted, n);
        const bool withNormals = hasNormals_ && !nrm.empty();
        parallelFor(n, parallelWorkerCount(n), [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
            for (std::uint64_t i = b; i < e; ++i) makeRecord(batch[i], withNormals ? &nrm[i * 4] : nullptr, out[i]);
        });
        if (!take(converted, n)) return false;
        converted += n;
        report(static_cast<float>(from + (to - from) * double(converted) / double(sourceCount_)), "Converting points...");
    }
    return true;
}

bool Builder::convert(LasReader& reader, float rootEdge, std::string& error)
{
    report(0.15f, "Converting points...");

    Pending root;
    root.id = 1;
    const std::uint64_t batchSize = std::max<std::uint64_t>(4096, opt_.batchPoints);
    const bool inMemory = double(budget_) >= double(sourceCount_) * double(kRecBytes);
    std::uint64_t converted = 0;
    bool ok = true;
    if (inMemory) {
        neverSpills_ = true;
        // Uninitialised: pages are faulted in only where records are written, straight into the root's list.
        levels_[0].resize(sourceCount_);
        levels_[1].resize(sourceCount_);
        smallPagesForLevels();
        const bool rootSplit = convertSplittingRoot(reader, rootEdge);
        if (rootSplit) {
            root.count = sourceCount_;
            queue_.push_back(std::move(root));
            return true;
        }
        const bool parallelRead = !reader.header.compressed && parallelWorkerCount(sourceCount_) > 1;
        const std::uint64_t roundRecs =
            parallelRead ? std::min<std::uint64_t>(sourceCount_, hardwareThreads() << 22) : std::max<std::uint64_t>(batchSize, 1u << 20);
        ok = convertRounds(
            reader, roundRecs, 0.15f, 0.35f,
            [&](std::uint64_t start, std::uint64_t n) {
                if (levels_[0].size() < start + n) {
                    levels_[0].resize(start + n);
                    levels_[1].resize(start + n);
                    smallPagesForLevels();
                }
                return levels_[0].data() + start;
            },
            [](std::uint64_t, std::uint64_t) { return true; }, converted);
    } else {
        // Through the root's temporary file, a round at a time in order.
        BuildFile rootFile;
        if (!openTemp(rootFile, 1, error)) return false;
        RecList round;
        const std::uint64_t roundRecs = std::max(batchSize, std::min<std::uint64_t>(1u << 20, budget_ / (16 * kRecBytes)));
        ok = convertRounds(
            reader, roundRecs, 0.15f, 0.35f,
            [&](std::uint64_t, std::uint64_t n) {
                if (round.size() < n) round.resize(n);
                return round.data();
            },
            [&](std::uint64_t, std::uint64_t got) {
                if (rootFile.write(round.data(), got * kRecBytes)) return true;
                error = "cannot write temp file: " + utf8Of(rootFile.path()) + " (disk full?)";
                return false;
            },
            converted);
        if (ok && !rootFile.close()) {
            error = "cannot write temp file: " + utf8Of(rootFile.path()) + " (disk full?)";
            return false;
        }
        root.file = rootFile.path();
    }
    if (!ok) return false;
    if (converted == 0) {
        // The second pass can fail where the first one read (a decoder that could not start): say why.
        error = "no points in input: " + input_;
        if (!reader.warning().empty()) error += " (" + reader.warning() + ")";
        return false;
    }
    root.count = converted;
    queue_.push_back(std::move(root));
    return true;
}

}  // namespace zelt::octree_build
