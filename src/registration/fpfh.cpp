/*
 * Describes each keypoint by angle histograms over its nearest keypoints and pairs the descriptors
 * of two clouds. computeFpfh runs in two passes: the first bins each point's own neighbours, the
 * second blends in the neighbours' histograms, so it has to wait until the first is complete. It
 * needs normals for the same keypoints, as estimateKeypointNormals fills them. matchKeypoints then
 * runs matchDescriptors in both directions and compares the two answers. The parallel loops write
 * only to the rows of their own index.
 */
#include "registration/fpfh.h"

#include <algorithm>
#include <cmath>

#include "cloud/features/kd_tree.h"
#include "registration/knn_normals.h"
#include "registration/reg_threads.h"

namespace zelt {

namespace {

// The clamp catches the closed upper end of a range: a cosine of exactly 1 gives (1 + 1) * 5.5 =
// 11, which belongs in bin 10.
int bin11(double value) { return std::clamp(int(value), 0, 10); }

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const double* a, const double* b, double* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

void estimateKeypointNormals(const std::vector<float>& keypoints, const KdTree& tree, int k,
                             const std::array<double, 3>& viewpoint, std::vector<float>& normals)
{
    // Three floats a keypoint; a trailing incomplete triple is dropped.
    normals.assign(keypoints.size() / 3 * 3, 0.0f);
    estimateNormalsKnn(keypoints.size() / 3, {std::max(4, k), &keypoints, &tree, &normals, viewpoint});
}

void computeFpfh(const std::vector<float>& keypoints, const std::vector<float>& normals, const KdTree& tree, int k,
                 std::vector<float>& descriptors)
{
    const std::size_t n = keypoints.size() / 3;
    k = std::max(1, k);
    std::vector<float> single(n * kFpfhBins, 0.0f);
    // Row i lists the neighbours kept for point i from the front; the first -1 marks the end of
    // the row.
    std::vector<std::int32_t> neighbour(n * k, -1);
    std::vector<float> distance(n * k, 0.0f);
    regParallelFor(n, [&](std::size_t first, std::size_t end, unsigned) {
        std::vector<int> found(k);
        std::vector<float> dist2(k);
        for (std::size_t i = first; i < end; ++i) {
            KnnHeap heap{0, k, found.data(), dist2.data()};
            tree.knn(0, &keypoints[3 * i], k, heap);
            float* histogram = &single[i * kFpfhBins];
            int stored = 0;
            const double ni[3] = {normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]};
            for (int slot = 0; slot < heap.count; ++slot) {
                const std::size_t j = std::size_t(found[slot]);
                // The tree holds the keypoints themselves, so a query can find its own point; that
                // leaves at most k - 1 neighbours in such a row.
                if (j == i) continue;
                double d[3];
                for (int a = 0; a < 3; ++a) d[a] = double(keypoints[3 * j + a]) - double(keypoints[3 * i + a]);
                const double r = std::sqrt(dot3(d, d));
                // Keypoints at the same place have no direction between them and would divide by
                // zero; they are left out of both passes.
                if (r < 1e-9) continue;
                // Stored before the frame is tested, so a neighbour that adds no angles here still
                // counts in the scale below and still lends its histogram in the second pass.
                neighbour[i * k + stored] = std::int32_t(j);
                distance[i * k + stored] = float(r);
                ++stored;
                for (double& v : d) v /= r;
                const double nj[3] = {normals[3 * j], normals[3 * j + 1], normals[3 * j + 2]};
                const double* u = ni;
                const double* nt = nj;
                // The frame starts at the point whose normal lies closer to the joining line, so a
                // pair gives the same angles seen from either end. Swapping the normals means the
                // direction has to be turned round as well.
                if (std::fabs(dot3(nj, d)) > std::fabs(dot3(ni, d))) {
                    std::swap(u, nt);
                    for (double& v : d) v = -v;
                }
                double v[3], w[3];
                cross3(d, u, v);
                const double length = std::sqrt(dot3(v, v));
                // With the normal along the joining line the cross product vanishes and there is
                // no frame to measure angles in.
                if (length < 1e-9) continue;
                for (double& c : v) c /= length;
                cross3(u, v, w);
                ++histogram[bin11((dot3(v, nt) + 1) * 5.5)];
                ++histogram[11 + bin11((dot3(u, d) + 1) * 5.5)];
                // The angle runs from -pi to pi; shifted by pi and multiplied by 11 / (2 pi) it
                // covers the same 0 to 11 as the two cosines.
                ++histogram[22 + bin11((std::atan2(dot3(w, nt), dot3(u, nt)) + 3.14159265358979) * 1.7507043740108477)];
            }
            if (stored > 0) {
                // Counts become percentages, so points with few neighbours compare with full ones:
                // with 10 stored neighbours one count is worth 10.
                const float scale = 100.0f / float(stored);
                for (int b = 0; b < kFpfhBins; ++b) histogram[b] *= scale;
            }
        }
    });
    descriptors.assign(n * kFpfhBins, 0.0f);
    regParallelFor(n, [&](std::size_t first, std::size_t end, unsigned) {
        for (std::size_t i = first; i < end; ++i) {
            float* descriptor = &descriptors[i * kFpfhBins];
            std::copy_n(&single[i * kFpfhBins], kFpfhBins, descriptor);
            double sum[kFpfhBins] = {};
            int walked = 0;
            for (; walked < k && neighbour[i * k + walked] >= 0; ++walked) {
                const float* other = &single[std::size_t(neighbour[i * k + walked]) * kFpfhBins];
                // Nearer neighbours weigh more: one at 0.5 counts 2, one at 2 counts 0.5. The sum
                // is divided by the number of neighbours, not by the total weight; the scaling of
                // each group below evens that out.
                const double weight = 1.0 / std::max(double(distance[i * k + walked]), 1e-6);
                for (int b = 0; b < kFpfhBins; ++b) sum[b] += weight * other[b];
            }
            if (walked > 0)
                for (int b = 0; b < kFpfhBins; ++b) descriptor[b] += float(sum[b] / walked);
            for (int group = 0; group < 3; ++group) {
                double total = 0;
                for (int b = 0; b < 11; ++b) total += descriptor[group * 11 + b];
                // An empty group stays at zero, as there is nothing to scale.
                if (total <= 1e-9) continue;
                for (int b = 0; b < 11; ++b) descriptor[group * 11 + b] = float(descriptor[group * 11 + b] * (100.0 / total));
            }
        }
    });
}

void matchDescriptors(const std::vector<float>& query, std::size_t queryCount, const std::vector<float>& other,
                      std::size_t otherCount, std::vector<std::int32_t>& out, const std::atomic<std::uint8_t>* cancel)
{
    out.assign(queryCount, -1);
    regParallelFor(queryCount, [&](std::size_t first, std::size_t end, unsigned) {
        for (std::size_t q = first; q < end; ++q) {
            // Each worker returns from its own chunk; the queries it leaves still hold the -1
            // assigned above.
            if (cancel && cancel->load(std::memory_order_relaxed)) return;
            const float* a = &query[q * kFpfhBins];
            float best = 1e30f;
            std::int32_t index = -1;
            for (std::size_t o = 0; o < otherCount; ++o) {
                const float* b = &other[o * kFpfhBins];
                float sum = 0;
                int bin = 0;
                // The sum can only grow, so the comparison stops as soon as it reaches the best so
                // far. An equal distance stops too, which leaves ties with the lower index.
                for (; bin < kFpfhBins && sum < best; ++bin) sum += (a[bin] - b[bin]) * (a[bin] - b[bin]);
                if (bin == kFpfhBins && sum < best) best = sum, index = std::int32_t(o);
            }
            out[q] = index;
        }
    });
}

Correspondences matchKeypoints(const std::vector<float>& sourceDescriptors, std::size_t sourceCount,
                               const std::vector<float>& referenceDescriptors, std::size_t referenceCount,
                               const RegLog& log,
                               const std::atomic<std::uint8_t>* cancel)
{
    std::vector<std::int32_t> s2r, r2s;
    matchDescriptors(sourceDescriptors, sourceCount, referenceDescriptors, referenceCount, s2r, cancel);
    matchDescriptors(referenceDescriptors, referenceCount, sourceDescriptors, sourceCount, r2s, cancel);
    Correspondences pairs;
    for (std::size_t i = 0; i < sourceCount; ++i) {
        const std::int32_t m = s2r[i];
        // Source 4 matched to reference 9 is kept only if reference 9 has 4 as its own nearest.
        if (m >= 0 && r2s[std::size_t(m)] == std::int32_t(i)) pairs.source.push_back(std::int32_t(i)), pairs.reference.push_back(m);
    }
    if (pairs.source.size() < 12) {
        pairs = {};
        // One-way pairs can name the same reference keypoint several times.
        for (std::size_t i = 0; i < sourceCount; ++i)
            if (s2r[i] >= 0) pairs.source.push_back(std::int32_t(i)), pairs.reference.push_back(s2r[i]);
        regLogf(log, "[coarse] few mutual matches - using %d one-way correspondences", int(pairs.source.size()));
    }
    regLogf(log, "[coarse] %d feature correspondences", int(pairs.source.size()));
    return pairs;
}

}  // namespace zelt
