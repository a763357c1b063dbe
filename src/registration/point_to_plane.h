#pragma once
// Iterated, Huber-weighted point-to-plane least squares of a moving point set against a reference with normals,
// with a correspondence gate that shrinks from the spread of the residuals.
#include <atomic>
#include <cstdint>
#include <vector>

#include "registration/rigid_pose.h"

namespace zelt {

class KdTree;

struct PointToPlaneInput {
    const std::vector<float>* referencePoints = nullptr;
    const std::vector<float>* referenceNormals = nullptr;  // unit, same layout
    const KdTree* referenceTree = nullptr;
    const std::vector<float>* moving = nullptr;
    double initialGate = 0.5;  // metres
    double smallestGate = 0.01;
    std::int32_t maxIterations = 30;
    std::int64_t maxSamples = 20000;
    const std::atomic<std::uint8_t>* cancel = nullptr;
};

// Written on every iteration (the last one's values remain); callers zero them first.
struct PointToPlaneOutput {
    double rmse = 0;
    double fraction = 0;
    std::int32_t count = 0;
    double lastGate = 0;
};

// Refines `pose` (moving -> reference) in place; returns the number of pose updates applied.
std::int32_t icpPointToPlane(const PointToPlaneInput& in, RigidPose& pose, PointToPlaneOutput& out);
// Gaussian elimination with partial pivoting of the n x n row-major system a x = b (both destroyed); false when
// a pivot is below 1e-14.
bool solveLinear(double* a, double* b, double* x, int n);

}  // namespace zelt
