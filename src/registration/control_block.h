#pragma once
// The adjustment of a block of open clouds onto surveyed control points, over plain records (poses column-major):
// the links between the clouds give the bundles; every bundle with enough points is first carried onto them as one
// piece, then every cloud's pose is solved with the picks held to their surveyed coordinates and the links to
// their shapes.
#include "core/length_text.h"
#include "registration/control_adjust_records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

struct ControlBlockCloud {
    std::array<double, 16> pose{};    // in the frame of the surveyed values; out: the adjusted pose
    std::array<double, 3> station{};  // in its own coordinates: the point its turns are measured about
    bool loaded = false;              // has points: a cloud without them stays where it is
    bool stays = false;               // locked in place: neither carried nor adjusted, and anchors its bundle
    bool fixed = false;               // out: left where it was
    double moved = 0;                 // out: how far its station moved
};

// A link between two loaded clouds, with the shape it keeps: b's pose in a's frame.
struct ControlBlockLink {
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::array<double, 16> relPose{};
};

struct ControlBlockOptions {
    bool levelled = false;
    bool robust = true;
    double sigmaConnection = 0.01;
    LengthText lengths;  // the unit the refusals name
};

struct ControlBlockResult {
    std::int32_t staleLinks = 0;  // links whose shape was not the clouds' own (the clouds as they stood were used)
    std::int32_t bundlesWithTooFewPoints = 0;
    ControlAdjustReport report;  // edge indices are link indices
    std::string error;           // why nothing was moved
};

// `observations` and `pointOfObservation` (the control point of each, kept alongside) are the picks in; out, those
// of the adjusted bundles with their residuals. False, with the result's error, when nothing was moved.
bool adjustBlockToControlPoints(std::vector<ControlBlockCloud>& clouds, const std::vector<ControlBlockLink>& links,
                                std::vector<ControlObservation>& observations,
                                std::vector<std::size_t>& pointOfObservation, const ControlBlockOptions& options,
                                ControlBlockResult* result);

}  // namespace zelt
