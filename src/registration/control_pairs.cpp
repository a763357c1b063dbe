/*
 * Fits one rotation, translation and optional scale that take source points onto target points, in
 * closed form. Each pass of solveControlPairs centres both sets, finds a yaw or, through
 * hornRotation, a full rotation, and derives scale and translation from it. In robust mode the
 * misses of one pass set the weights of the next, and the last pass writes the result.
 * controlPairTransform then hands the stored transform over as a matrix.
 */
#include "registration/control_pairs.h"

#include <algorithm>
#include <cmath>

namespace zelt {

// Horn's quaternion method: k sums source times target-transposed offsets, and the eigenvector of
// the largest eigenvalue of the 4x4 matrix is the best rotation. A unit quaternion cannot produce
// a mirror image, even for flat or noisy points.
Eigen::Matrix3d hornRotation(const Eigen::Matrix3d& k) {
  const double sxx = k(0, 0), sxy = k(0, 1), sxz = k(0, 2), syx = k(1, 0), syy = k(1, 1), syz = k(1, 2),
               szx = k(2, 0), szy = k(2, 1), szz = k(2, 2);
  const double n[16] = {sxx + syy + szz, syz - szy,        szx - sxz,        sxy - syx,
                        syz - szy,       sxx - syy - szz,  sxy + syx,        szx + sxz,
                        szx - sxz,       sxy + syx,        -sxx + syy - szz, syz + szy,
                        sxy - syx,       szx + sxz,        syz + szy,        -sxx - syy + szz};
  double values[4], vectors[16];
  jacobiEigenN(n, 4, values, vectors);
  // Reads the last column as the quaternion, scalar first, so jacobiEigenN must deliver its
  // eigenvalues in ascending order. The sign of the vector does not matter, as q and -q give the
  // same matrix.
  double q0 = vectors[0 * 4 + 3], qx = vectors[1 * 4 + 3], qy = vectors[2 * 4 + 3], qz = vectors[3 * 4 + 3];
  const double len2 = q0 * q0 + qx * qx + qy * qy + qz * qz;
  if (len2 < 1e-18) return Eigen::Matrix3d::Identity();
  const double inv = 1 / std::sqrt(len2);
  q0 *= inv, qx *= inv, qy *= inv, qz *= inv;
  Eigen::Matrix3d r;
  r << 1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - q0 * qz), 2 * (qx * qz + q0 * qy),  //
      2 * (qx * qy + q0 * qz), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - q0 * qx),    //
      2 * (qx * qz - q0 * qy), 2 * (qy * qz + q0 * qx), 1 - 2 * (qx * qx + qy * qy);
  return r;
}

bool solveControlPairs(const std::vector<Point3d>& source, const std::vector<Point3d>& target,
                       const std::vector<double>* weights, const ControlPairOptions& options, ControlPairResult* out) {
  ControlPairResult result;
  const auto finish = [&](bool ok) {
    if (out) *out = result;
    return ok;
  };
  const std::size_t count = std::min(source.size(), target.size());
  if (count == 0) {
    result.error = "no point pairs";
    return finish(false);
  }
  result.residuals.assign(count, Point3d{0, 0, 0});
  result.distances.assign(count, 0.0);
  // Pairs beyond the end of a short weight list keep weight 1.
  std::vector<double> base(count, 1.0);
  if (weights)
    for (std::size_t i = 0; i < count && i < weights->size(); ++i) base[i] = (*weights)[i];
  if (std::none_of(base.begin(), base.end(), [](double s) { return s > 0; })) {
    result.error = "every pair is switched off";
    return finish(false);
  }
  const auto vec = [](const Point3d& p) { return Eigen::Vector3d(p[0], p[1], p[2]); };
  std::vector<double> w = base;
  // The first pass uses the given weights and each robust round adds one: 5 rounds make 6 passes.
  const int passes = options.robustRounds > 0 ? options.robustRounds + 1 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    double total = 0;
    Eigen::Vector3d ca = Eigen::Vector3d::Zero(), cb = Eigen::Vector3d::Zero();
    int active = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!(w[i] > 0)) continue;
      total += w[i];
      ca += w[i] * vec(source[i]);
      cb += w[i] * vec(target[i]);
      ++active;
    }
    if (total <= 0) {
      result.error = "every pair is switched off";
      return finish(false);
    }
    ca /= total;
    cb /= total;
    Eigen::Matrix3d c = Eigen::Matrix3d::Zero(), k = Eigen::Matrix3d::Zero();
    double ps = 0, pc = 0, spread = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (!(w[i] > 0)) continue;
      const Eigen::Vector3d da = vec(source[i]) - ca, db = vec(target[i]) - cb;
      c += w[i] * da * da.transpose();
      k += w[i] * da * db.transpose();
      // Sums proportional to the sine and cosine of the best yaw. A source offset (1, 0) with
      // target offset (0, 1) gives ps 1 and pc 0, so atan2 yields 90 degrees.
      ps += w[i] * (da.x() * db.y() - db.x() * da.y());
      pc += w[i] * (da.y() * db.y() + da.x() * db.x());
      spread += w[i] * da.squaredNorm();
    }
    double cRowMajor[9], lambda[3], vectors[9];
    for (int i = 0; i < 9; ++i) cRowMajor[i] = c(i / 3, i % 3);
    jacobiEigenN(cRowMajor, 3, lambda, vectors);

    Eigen::Matrix3d r = Eigen::Matrix3d::Identity();
    if (options.levelled || active < 3) {
      if (active < 2) {
        result.dof = 0;
        result.note = "one pair: a translation only";
      } else {
        const double theta = std::atan2(ps, pc);
        r << std::cos(theta), -std::sin(theta), 0, std::sin(theta), std::cos(theta), 0, 0, 0, 1;
        result.dof = 1;
        // Compares the spread in plan with the whole spread. Two points 10 apart in height and
        // 0.05 in plan give 50 * 1e-4 = 0.005 against 0.00125, which is weak. The 1e-12 makes
        // coincident points weak too.
        result.weak = (spread + 1e-12) * options.degeneracyRatio >= c(0, 0) + c(1, 1);
        if (result.weak) result.note = "the points sit on top of each other in plan: the yaw is barely determined";
        if (!options.levelled && active == 2)
          result.note = "two pairs: yaw and position only -- a full rotation needs three";
        else if (options.levelled && !result.weak)
          result.note = "levelled: yaw and position, the tilt kept";
      }
    } else {
      r = hornRotation(k);
      result.dof = 3;
      const double top = std::max(lambda[2], 0.0);
      // Only the middle eigenvalue matters: points in a plane have a smallest one of zero and
      // still fix the rotation, while points on a line lose the middle one as well. The ratio is
      // of squared spreads, so 1e-4 means a width of about 1% of the length.
      if (top <= 0 || options.degeneracyRatio > lambda[1] / top) {
        result.weak = true;
        result.note = "the points are nearly collinear: the rotation about their line is barely determined";
      } else {
        result.weak = false;
      }
    }
    double h = 1;
    if (options.fitScale && active >= 2 && spread > 1e-12) {
      double dot = 0;
      for (std::size_t i = 0; i < count; ++i)
        if (w[i] > 0) dot += w[i] * (r * (vec(source[i]) - ca)).dot(vec(target[i]) - cb);
      // Least-squares scale for the rotation already found: source offsets of -1 and 1 against -2
      // and 2 give 4 / 2 = 2. A result outside the range, or NaN, falls back to 1.
      h = dot / spread;
      if (!(h > 1e-9 && h < 1e9)) h = 1;
    }
    // Makes the weighted source centroid land exactly on the target centroid, so it has to follow
    // rotation and scale.
    const Eigen::Vector3d t = cb - h * r * ca;
    const auto miss = [&](std::size_t i) -> Eigen::Vector3d { return vec(target[i]) - (h * r * vec(source[i]) + t); };
    if (pass + 1 == passes) {
      Pose4d transform = Pose4d::Identity();
      transform.topLeftCorner<3, 3>() = h * r;
      transform.topRightCorner<3, 1>() = t;
      Eigen::Map<Pose4d>(result.transform.data()) = transform;
      result.scale = h;
      double sum = 0, sumH = 0, sumV = 0;
      for (std::size_t i = 0; i < count; ++i) {
        // Tests base, not w, and counts each miss in full: the statistics show a down-weighted
        // outlier at its real size. At least one base weight is positive, so the divisions by
        // pairs below hold.
        if (!(base[i] > 0)) continue;
        const Eigen::Vector3d e = miss(i);
        result.residuals[i] = {e.x(), e.y(), e.z()};
        result.distances[i] = e.norm();
        sum += e.squaredNorm();
        sumH += e.x() * e.x() + e.y() * e.y();
        sumV += e.z() * e.z();
        if (e.norm() > result.worst) {
          result.worst = e.norm();
          result.worstIndex = static_cast<std::int32_t>(i);
        }
        ++result.pairs;
      }
      result.rms = std::sqrt(sum / result.pairs);
      result.rmsH = std::sqrt(sumH / result.pairs);
      result.rmsV = std::sqrt(sumV / result.pairs);
      return finish(true);
    }
    // The floor keeps a zero threshold from wiping out the weights of all pairs that miss.
    const double tau = std::max(options.robustThreshold, 1e-6);
    for (std::size_t i = 0; i < count; ++i) {
      if (!(base[i] > 0)) {
        w[i] = 0;
        continue;
      }
      const double d = miss(i).norm();
      // Starts from base each time, so a pair that fits better later regains its weight. With tau
      // 0.05, a miss of 0.5 leaves a tenth. The weight shrinks but stays positive, so the number
      // of active pairs, and with it the kind of rotation, stays the same.
      w[i] = base[i] * (d <= tau ? 1.0 : tau / d);
    }
  }
  return finish(true);
}

// Holds the identity if the fit failed. Without fitScale the rotation block is a pure rotation, so
// poses can be multiplied by it and stay rigid.
Pose4d controlPairTransform(const ControlPairResult& result) {
  return Eigen::Map<const Pose4d>(result.transform.data());
}

}  // namespace zelt
