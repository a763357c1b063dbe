#pragma once
// Scans of the small generated scenes set up as the block search's driver does before it verifies: wall maps,
// prepared clouds, visibility spheres and wall points.
#include <array>
#include <random>
#include <vector>

#include "registration/block_verify.h"
#include "registration/wall_map.h"
#include "synthetic_rooms.h"

namespace zelt::test {

// n scans with walls and a small prepared sample, as far as the growing block looks at them; their stations and
// starts are set by the test.
struct BlockLayout {
    BlockSearchState state;
    std::vector<float> points = sampleBoxes({{{-1, -1, 0}, {1, 1, 2}}}, 0.2, 1);

    explicit BlockLayout(std::size_t n)
    {
        state.scans.resize(n);
        state.resizeSlots();
        for (std::size_t i = 0; i < n; ++i) {
            state.scans[i].points = &points;
            state.scans[i].station = {0, 0, 0};
            state.maps[i].hasWalls = true;
            state.samples[i] = points;
        }
    }
};

// Scans with stations, mapped and prepared as the search does before verifying.
struct Scene {
    std::vector<std::vector<float>> clouds;
    std::vector<std::vector<std::uint8_t>> tags;
    BlockSearchState state;

    void add(std::vector<float> xyz, std::array<double, 3> station)
    {
        clouds.push_back(std::move(xyz));
        SearchScan s;
        s.station = station;
        state.scans.push_back(s);
    }
    void prepare(bool withTags = false)
    {
        tags.resize(clouds.size());
        for (std::size_t i = 0; i < clouds.size(); ++i) {
            state.scans[i].points = &clouds[i];
            if (withTags) {
                std::mt19937 random{unsigned(i)};
                tags[i].resize(clouds[i].size() / 3);
                for (auto& t : tags[i]) t = std::uint8_t(random() & 0xFF);
                state.scans[i].tags = &tags[i];
            }
        }
        state.resizeSlots();
        for (std::size_t i = 0; i < clouds.size(); ++i) {
            buildWallMap(clouds[i], state.scans[i].station, state.params, state.maps[i]);
            prepareSearchScan(state, i);
            collectWallPoints(state, i);
        }
        state.spheresBuilt = true;
    }
};

// A room (scan 0) and the same room scanned again and moved (scan 1).
inline void roomPair(Scene& scene, const Pose4& truth, std::vector<float> extra = {})
{
    scene.add(room(1), {0, 0, 1.5});
    std::vector<float> second = room(2);
    second.insert(second.end(), extra.begin(), extra.end());
    const Pose4 inv = poseInverse(truth);
    // Scan 1's scanner stands at the truth's translation, 1.5 m up; in its own frame:
    const std::array<double, 3> w{truth[12], truth[13], 1.5};
    std::array<double, 3> at{};
    for (int r = 0; r < 3; ++r) at[r] = inv[r] * w[0] + inv[4 + r] * w[1] + inv[8 + r] * w[2] + inv[12 + r];
    scene.add(moved(second, inv), at);
}

}  // namespace zelt::test
