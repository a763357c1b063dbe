#include <algorithm>
#include <cmath>
#include <cstring>

#include "cloud/octree_build_builder.h"
#include "cloud/octree_paths.h"
#include "platform/file.h"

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
    r.x = static_cast<float>(p.x - bmin_[0]);
    r.y = static_cast<float>(p.y - bmin_[1]);
    r.z = static_cast<float>(p.z - bmin_[2]);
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
    float a = static_cast<float>((double(p.intensity) - double(imin_)) / idelta_ * 255.0);
    a = std::clamp(a, 0.0f, 255.0f);
    r.rgba[3] = static_cast<std::uint8_t>(a);
    r.cls = p.cls & classMask_;
    if (normal) std::memcpy(r.normal, normal, 4);
    else std::memset(r.normal, 0, 4);
}

// An uncompressed source is read on all cores, each worker through a reader of its own over its own range of
// points. The bounds are the same whichever order the points are seen in.
bool Builder::scanBoundsInParallel(const LasReader& reader)
{
    const std::uint64_t n = reader.header.pointCount;
    const std::uint64_t T = parallelWorkerCount(n);
    if (reader.header.compressed || T <= 1) return false;
    struct Part {
        double min[3] = {1e300, 1e300, 1e300}, max[3] = {-1e300, -1e300, -1e300};
        std::uint32_t imin = 65535, imax = 0, colorMax = 0;
        bool whole = false;
    };
    std::vector<Part> parts(T);
    parallelFor(n, T, [&](std::uint64_t k, std::uint64_t b, std::uint64_t e) {
        LasReader r;
        if (!r.open(input_, nullptr) || !r.seek(b)) return;
        Part& part = parts[k];
        std::vector<LasPoint> batch;
        std::uint64_t at = b;
        while (at < e) {
            const std::uint64_t m = r.read(batch, std::min<std::uint64_t>(kReadBatch, e - at));
            if (m == 0) return;
            for (const LasPoint& p : batch) {
                part.min[0] = std::min(part.min[0], p.x);
                part.min[1] = std::min(part.min[1], p.y);
                part.min[2] = std::min(part.min[2], p.z);
                part.max[0] = std::max(part.max[0], p.x);
                part.max[1] = std::max(part.max[1], p.y);
                part.max[2] = std::max(part.max[2], p.z);
                part.imin = std::min<std::uint32_t>(part.imin, p.intensity);
                part.imax = std::max<std::uint32_t>(part.imax, p.intensity);
                part.colorMax = std::max<std::uint32_t>(part.colorMax, std::max({p.red, p.green, p.blue}));
            }
            at += m;
        }
        part.whole = true;
    });
    // A range that read short (a file cut off, a read error): the pass in order finds where the points end.
    for (const Part& part : parts)
        if (!part.whole) return false;
    for (const Part& part : parts) {
        for (int a = 0; a < 3; ++a) {
            bmin_[a] = std::min(bmin_[a], part.min[a]);
            bmax_[a] = std::max(bmax_[a], part.max[a]);
        }
        imin_ = std::min(imin_, part.imin);
        imax_ = std::max(imax_, part.imax);
        colorMax_ = std::max(colorMax_, part.colorMax);
    }
    sourceCount_ = n;
    return true;
}

bool Builder::convert(LasReader& reader, std::string& error)
{
    const std::uint64_t batchSize = std::max<std::uint64_t>(4096, opt_.batchPoints);
    classMask_ = reader.header.pointFormat <= 5 ? 31 : 255;

    // Normals sidecar: used only when its magic and count match the source.
    platform::File sidecar;
    {
        const fs::path sp = pathFromUtf8(input_ + ".normals");
        std::error_code ec;
        if (fs::is_regular_file(sp, ec)) {
            char head[16] = {};
            std::string why;
            hasNormals_ = sidecar.open(sp, platform::FileMode::Read, why) && sidecar.readAt(0, head, 16, why);
            std::uint64_t count = 0;
            std::memcpy(&count, head + 8, 8);
            hasNormals_ = hasNormals_ && std::memcmp(head, "ZELTNRM1", 8) == 0 && count == sourceCount_;
            if (!hasNormals_) sidecar.close();
        }
    }
    // The normals of points [at, at + n), after the magic and the count. Points past the end of a short
    // sidecar get zero normals, as do the rest of a point whose four bytes are cut off.
    auto readNormals = [&](std::uint64_t at, std::uint64_t n, std::vector<std::uint8_t>& nrm) {
        nrm.assign(n * 4, 0);
        std::size_t got = 0;
        std::string why;
        sidecar.readSomeAt(16 + at * 4, nrm.data(), n * 4, got, why);
        if (got < n * 4) std::fill(nrm.begin() + static_cast<std::ptrdiff_t>(got - got % 4), nrm.end(), 0);
        return got == n * 4;
    };

    Pending root;
    root.id = 1;
    const bool inMemory = double(budget_) >= double(sourceCount_) * double(kRecBytes);
    BuildFile rootFile;
    if (inMemory) {
        neverSpills_ = true;
        // Uninitialised: pages are faulted in only where records are written.
        levels_[0].resize(sourceCount_);
        levels_[1].resize(sourceCount_);
    } else if (!openTemp(rootFile, 1, error)) {
        return false;
    }
    zext_ = std::max(bmax_[2] - bmin_[2], 1e-9);
    idelta_ = imax_ > imin_ ? double(imax_ - imin_) : 1.0;
    auto writeRoot = [&](const WorkRec* recs, std::uint64_t n) {
        if (rootFile.write(recs, n * kRecBytes)) return true;
        error = "cannot write temp file: " + utf8Of(rootFile.path()) + " (disk full?)";
        return false;
    };

    std::uint64_t converted = 0;
    report(0.15f, "Converting points...");
    const std::uint64_t T = parallelWorkerCount(sourceCount_);
    if (!reader.header.compressed && T > 1 && sourceCount_ == reader.header.pointCount) {
        // Rounds of one block per worker, each read through the worker's own reader into its place in the
        // root's list, or into the worker's buffer, which this thread then writes to the root's file in order.
        const std::uint64_t block =
            inMemory ? std::clamp<std::uint64_t>((sourceCount_ + T - 1) / T, kReadBatch, 1u << 22)
                     : std::clamp<std::uint64_t>(budget_ / (8 * kRecBytes * T), kReadBatch, 1u << 20);
        std::vector<LasReader> readers(T);
        std::vector<char> opened(T, 0);
        std::vector<RecList> buffers(inMemory ? 0 : T);
        std::vector<std::uint64_t> got(T);
        for (std::uint64_t start = 0; start < sourceCount_;) {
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
                    WorkRec* out = inMemory ? levels_[0].data() + b : nullptr;
                    if (!inMemory) {
                        buffers[k].resize(e - b);
                        out = buffers[k].data();
                    }
                    for (std::uint64_t at = b; at < e;) {
                        const std::uint64_t m = r.read(batch, std::min<std::uint64_t>(kReadBatch, e - at));
                        if (m == 0) break;
                        if (hasNormals_) readNormals(at, m, nrm);
                        for (std::uint64_t i = 0; i < m; ++i)
                            makeRecord(batch[i], hasNormals_ ? &nrm[i * 4] : nullptr, out[at - b + i]);
                        at += m;
                        got[k] += m;
                    }
                    // Each block goes to its place in the root's file.
                    if (!inMemory) rootFile.writeAt(b * kRecBytes, out, got[k] * kRecBytes);
                }
            });
            bool shortBlock = false;
            for (std::uint64_t k = 0; k < T && !shortBlock; ++k) {
                const std::uint64_t b = std::min(sourceCount_, start + k * block);
                const std::uint64_t want = std::min(sourceCount_, b + block) - b;
                converted += got[k];
                shortBlock = got[k] < want;
                if (shortBlock) convertWarning_ = readers[k].warning();
            }
            if (rootFile.failed()) {
                error = "cannot write temp file: " + utf8Of(rootFile.path()) + " (disk full?)";
                return false;
            }
            start += T * block;
            report(static_cast<float>(0.15 + 0.2 * double(converted) / double(sourceCount_)), "Converting points...");
            if (shortBlock) break;  // the points end there, as a pass in order would have found
        }
    } else {
        reader.rewind();
        std::vector<LasPoint> batch;
        RecList recs;
        std::vector<std::uint8_t> nrm;
        bool sidecarInUse = hasNormals_;
        // Larger batches, so that each is worth converting on all cores (a spilling build within its budget).
        const std::uint64_t readBatch =
            inMemory ? std::max<std::uint64_t>(batchSize, 1u << 20)
                     : std::max(batchSize, std::min<std::uint64_t>(1u << 20, budget_ / (16 * kRecBytes)));
        for (;;) {
            const std::uint64_t n = reader.read(batch, readBatch);
            if (n == 0) break;
            // A failed read ends the sidecar's use: points from there on get zero normals.
            if (sidecarInUse) sidecarInUse = readNormals(converted, n, nrm);
            // In memory the records are converted straight into the root's list, on all cores.
            WorkRec* out = nullptr;
            if (inMemory) {
                if (levels_[0].size() < converted + n) {
                    levels_[0].resize(converted + n);
                    levels_[1].resize(converted + n);
                }
                out = levels_[0].data() + converted;
            } else {
                recs.resize(n);
                out = recs.data();
            }
            const bool withNormals = hasNormals_ && !nrm.empty();
            parallelFor(n, parallelWorkerCount(n), [&](std::uint64_t, std::uint64_t b, std::uint64_t e) {
                for (std::uint64_t i = b; i < e; ++i) makeRecord(batch[i], withNormals ? &nrm[i * 4] : nullptr, out[i]);
            });
            if (!inMemory && !writeRoot(recs.data(), n)) return false;
            converted += n;
            report(static_cast<float>(0.15 + 0.2 * double(converted) / double(sourceCount_)), "Converting points...");
        }
    }
    if (!inMemory) {
        if (!rootFile.close()) {
            error = "cannot write temp file: " + utf8Of(rootFile.path()) + " (disk full?)";
            return false;
        }
        root.file = rootFile.path();
    }
    if (converted == 0) {
        error = "no points in input: " + input_;
        return false;
    }
    root.count = converted;
    queue_.push_back(std::move(root));
    return true;
}

}  // namespace zelt::octree_build
