#pragma once
// The clouds' display settings the view draws them with, and their poses relative to the selected cloud: small
// records that the view record (render/desktop_view.h) holds and its users read and set without it.
#include <cstdint>
#include <memory>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace zelt {

struct LoadedOctree;

// How one cloud is drawn in a frame.
struct CloudDrawEntry {
    std::shared_ptr<const LoadedOctree> cloud;
    std::uint8_t shown = 1;
    float pointSize = 2.5f;
    std::uint8_t biggerWhenClose = 0;
    float referenceDistance = 8.0f;
    std::uint8_t roundPoints = 1;
    float opacity = 1.0f;          // below 0.99 the cloud is drawn with a mixing-mode pipeline
    std::int32_t mixingMode = 1;   // 0 Normal, 1 Glow, 2 Screen, 3 Lighten, 4 Darken, 5 Multiply
    float glowAmount = 0.5f;
    std::uint8_t intensityRamp = 0;
    std::int32_t rampType = 0;     // 0 jet, 1 turbo, 2 viridis, 3 grey, 4 heat, 5+ custom ramp type - 5
};

// The selected cloud's display settings.
struct CloudDisplay {
    bool shown = true;
    bool linesOnly = false;  // the cloud hidden to inspect the lines
    float pointSize = 2.5f;
    bool biggerWhenClose = false;
    float referenceDistance = 8.0f;
    bool roundPoints = true;
    float opacity = 1.0f;
    int mixingMode = 1;
    float glowAmount = 0.5f;
    bool intensityRamp = false;
    int rampType = 0;
};

// The points outside the full-detail region, tinted.
struct RegionTint {
    bool on = false;
    glm::vec3 colour{0.2f, 0.3f, 0.55f};
    float share = 0.6f;
};

// A cloud's pose relative to the selected cloud (or a live move gesture), looked up by ownership.
struct CloudMatrix {
    std::weak_ptr<const LoadedOctree> cloud;
    glm::mat4 matrix{1.0f};
};

}  // namespace zelt
