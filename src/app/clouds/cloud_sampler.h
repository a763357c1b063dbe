#pragma once
// The clouds' sample for the tools that fit geometry to the cloud: the shown cloud points in a box where the view
// draws them (each slot's pose applied). The last sample is kept and handed out again while a request lies inside
// its grown box and the clouds are unchanged (cloudStateHash).
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>

namespace zelt::gen {
class CloudSample;
struct CloudSampleOutline;
struct CloudSampleInput;
}  // namespace zelt::gen

namespace zelt {

class App;

class CloudSampler {
public:
    explicit CloudSampler(App& app);
    CloudSampler(const CloudSampler&) = delete;
    CloudSampler& operator=(const CloudSampler&) = delete;

    // The shown cloud points in the box lo..hi grown by a margin, indexed; the kept sample when it still holds.
    std::shared_ptr<const gen::CloudSample> sampleCloud(const glm::dvec3& lo, const glm::dvec3& hi);
    // What sampleCloud hands out for that box, without the indexing: the kept sample, or the positions to index
    // (for a thread of its own); keepCloudSample then keeps what was made from them.
    gen::CloudSampleInput cloudSampleInput(const glm::dvec3& lo, const glm::dvec3& hi);
    void keepCloudSample(std::shared_ptr<const gen::CloudSample> sample, const gen::CloudSampleInput& madeFrom);
    // What sampleCloud would make for that box, from the clouds' counts and bounds alone.
    gen::CloudSampleOutline outlineCloud(const glm::dvec3& lo, const glm::dvec3& hi);
    // Changes when a cloud is shown or hidden, loads other points, moves or is re-expressed.
    std::uint64_t cloudStateHash();
    bool cloudSampled(int slotIndex);  // loaded, its eye open and its layer shown

    struct KeptCloudSample {
        std::shared_ptr<const gen::CloudSample> sample;
        glm::dvec3 lo{0.0}, hi{0.0};
        std::uint64_t hash = 0;
    } keptCloudSample;

private:
    App& app_;
};

}  // namespace zelt
