#pragma once
// Closed-form similarity fit (Horn's quaternion method) and the small symmetric eigen-solver it needs.
#include <vector>

#include <glm/vec3.hpp>

#include "scene/object_frame.h"

namespace zelt::draw {

// Eigenvalues and unit eigenvectors (as columns) of a symmetric n x n matrix, n = 3 or 4, by cyclic Jacobi.
void jacobiEigen(int n, const double* symmetric, double* eigenvalues, double* eigenvectors);

// Rotation r, scale s and translation t with target ~ s r source + t; false when the source is degenerate.
bool fitSimilarity(const std::vector<glm::dvec3>& source, const std::vector<glm::dvec3>& target, const Mat3& prior,
                   Mat3& r, double& s, glm::dvec3& t);

}  // namespace zelt::draw
