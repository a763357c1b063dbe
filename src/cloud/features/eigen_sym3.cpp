/*
 * Turns a symmetric 3x3 matrix diagonal by rotating one off-diagonal pair to zero at a time, while
 * the same rotations gathered in v become its eigenvectors.
 */
#include "cloud/features/eigen_sym3.h"

#include <cmath>

namespace zelt {

void eigenSym3(double a[9], double values[3], double v[9])
{
    for (int i = 0; i < 9; ++i) v[i] = (i % 4 == 0) ? 1.0 : 0.0;
    static const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int sweep = 0; sweep < 50; ++sweep) {
        // The upper triangle alone is summed, which stands for the whole because the rotations
        // below keep a symmetric.
        const double off = a[1] * a[1] + a[2] * a[2] + a[5] * a[5];
        if (off < 1e-30) break;
        for (const auto& pq : pairs) {
            const int p = pq[0], q = pq[1];
            const double apq = a[p * 3 + q];
            if (std::fabs(apq) < 1e-300) continue;
            const double theta = (a[q * 3 + q] - a[p * 3 + p]) / (2 * apq);
            const double sgn = theta >= 0 ? 1.0 : -1.0;
            // The smaller root of t^2 + 2 theta t - 1 = 0, so |t| <= 1 and the turn is at most 45
            // degrees. With diagonal 2, 2 and apq 1, theta is 0 and t is 1, giving 1 and 3 on the
            // diagonal.
            const double t = sgn / (std::fabs(theta) + std::sqrt(theta * theta + 1));
            const double c = 1 / std::sqrt(t * t + 1);
            const double s = t * c;
            // a J: columns p and q.
            for (int r = 0; r < 3; ++r) {
                const double arp = a[r * 3 + p], arq = a[r * 3 + q];
                a[r * 3 + p] = c * arp - s * arq;
                a[r * 3 + q] = s * arp + c * arq;
            }
            // J^T (a J): rows p and q.
            for (int col = 0; col < 3; ++col) {
                const double apc = a[p * 3 + col], aqc = a[q * 3 + col];
                a[p * 3 + col] = c * apc - s * aqc;
                a[q * 3 + col] = s * apc + c * aqc;
            }
            for (int r = 0; r < 3; ++r) {
                const double vrp = v[r * 3 + p], vrq = v[r * 3 + q];
                v[r * 3 + p] = c * vrp - s * vrq;
                v[r * 3 + q] = s * vrp + c * vrq;
            }
        }
    }
    values[0] = a[0];
    values[1] = a[4];
    values[2] = a[8];
}

}  // namespace zelt
