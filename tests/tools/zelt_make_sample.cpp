// Writes a sample survey as a LAS 1.2 file for trying the program out: the synthetic scan job's house and
// garden (rooms, roof, trees, bushes, a road and a hill) sampled without noise, coloured and classified by
// surface (2 ground, 4/5 vegetation, 6 building, 11 road), at survey coordinates.
// Usage: zelt_make_sample OUTPUT.las [points]
#include "synth/scanjob.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zelt_make_sample OUTPUT.las [points]\n");
        return 2;
    }
    std::uint64_t total = 400000;
    if (argc > 2) {
        auto r = std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), total);
        if (r.ec != std::errc() || total == 0 || total > 50000000) {
            std::fprintf(stderr, "zelt_make_sample: the point count must be 1 to 50,000,000\n");
            return 2;
        }
    }
    zelt::ScanJobParams params;
    zelt::ScanRng rng(params.seed);
    zelt::ScanJobModel model;
    model.build(params, rng);
    // The spacing that gives about the requested count over the model's surface.
    const double area = zelt::referencePointEstimate(model, 1.0);
    const double spacing = std::sqrt(area / double(total));
    std::vector<zelt::ScanPoint> points;
    zelt::sampleReferenceCloud(model, spacing, {500000.0, 4200000.0, 100.0}, params.seed, points);
    std::string error;
    if (!zelt::writeScanLas(argv[1], points, &error)) {
        std::fprintf(stderr, "zelt_make_sample: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu points\n", argv[1], points.size());
    return 0;
}
