// The geometric-features engine: building the k-d tree over 10 M points and asking every point for its 11
// nearest (k = 11), beside nanoflann on the same points (our target: at most 1.5 times nanoflann's time).
#include <benchmark/benchmark.h>

#include <nanoflann.hpp>

#include <random>
#include <vector>

#include "cloud/kd_tree.h"

namespace {

const std::vector<float>& tenMillionPoints()
{
    static const std::vector<float> points = [] {
        std::vector<float> p(30000000);
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(0, 100);
        for (float& v : p) v = u(rng);
        return p;
    }();
    return points;
}

struct Cloud {
    const std::vector<float>* p;
    std::size_t kdtree_get_point_count() const { return p->size() / 3; }
    float kdtree_get_pt(std::size_t i, std::size_t d) const { return (*p)[i * 3 + d]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const { return false; }
};

void BM_KdTreeBuildAndKnn11(benchmark::State& state)
{
    const std::vector<float>& p = tenMillionPoints();
    const int n = int(p.size() / 3);
    for (auto _ : state) {
        zelt::KdTree tree;
        tree.build(p.data(), n);
        int idx[11];
        float d2[11];
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            zelt::KnnHeap heap{0, 11, idx, d2};
            tree.knn(0, &p[std::size_t(i) * 3], 11, heap);
            sum += d2[0];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_KdTreeBuildAndKnn11)->Unit(benchmark::kSecond)->Iterations(1);

void BM_NanoflannBuildAndKnn11(benchmark::State& state)
{
    const std::vector<float>& p = tenMillionPoints();
    const Cloud cloud{&p};
    using Tree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3>;
    for (auto _ : state) {
        Tree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(12));
        tree.buildIndex();
        unsigned idx[11];
        float d2[11];
        double sum = 0;
        for (std::size_t i = 0; i < p.size() / 3; ++i) {
            tree.knnSearch(&p[i * 3], 11, idx, d2);
            sum += d2[10];
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_NanoflannBuildAndKnn11)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
