// The road edge smoothing: the Whittaker solve against scipy's sparse solve of (W + lambda D'D) z = W y, and the
// robust driver's median, gap filling and outlier handling.
#include "analysis/roads/edge_smoothing.h"
#include "support/outside_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

namespace zelt::roads {
namespace {

TEST(EdgeSmoothing, TheBandedSolveMatchesScipysSparseSolve)
{
    ZELT_REQUIRE_PYTHON("numpy, scipy.sparse, scipy.sparse.linalg");
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> value(2, 9), weight(0, 1);
    for (const auto& [n, lambda] : std::vector<std::pair<int, double>>{{3, 5}, {40, 200}, {257, 3000}}) {
        std::vector<double> y(static_cast<std::size_t>(n)), w(static_cast<std::size_t>(n)), z;
        for (int i = 0; i < n; ++i) y[std::size_t(i)] = value(rng), w[std::size_t(i)] = weight(rng) + 0.01;
        whittakerSmooth(y, w, lambda, z);
        std::ostringstream script;
        script.precision(17);
        script << "import numpy as np, scipy.sparse as sp, scipy.sparse.linalg as la\n"
               << "y = np.array([";
        for (double v : y) script << v << ",";
        script << "]); w = np.array([";
        for (double v : w) script << v << ",";
        script << "]); n = len(y)\n"
               << "D = sp.diags([1.0, -2.0, 1.0], [0, 1, 2], shape=(n - 2, n))\n"
               << "A = (sp.diags(w) + " << lambda << " * (D.T @ D)).tocsc()\n"
               << "print(' '.join(repr(v) for v in la.spsolve(A, w * y)))\n";
        std::string out;
        ASSERT_TRUE(test::runTool({test::kPython, "-c", script.str()}, out)) << out;
        std::istringstream in(out);
        for (int i = 0; i < n; ++i) {
            double expected = 0;
            ASSERT_TRUE(in >> expected) << out;
            EXPECT_NEAR(z[std::size_t(i)], expected, 1e-9) << "n " << n << ", station " << i;
        }
    }
}

TEST(EdgeSmoothing, TheProfileFollowsTrustedStationsAndIgnoresWildPicks)
{
    const Params p;
    const std::vector<double> four{1, 9, 1, 9};
    EXPECT_EQ(smoothProfile(four, {1, 1, 1, 1}, p), four) << "fewer than five values stay";

    // Stations 0 to 9 trusted at 4 m, the rest untrusted and scattered: the profile stays at 4 m.
    std::vector<double> values(41, 0), weights(41, 0);
    for (int i = 0; i < 41; ++i) values[std::size_t(i)] = i < 10 ? 4.0 : 4.0 + 3.0 * std::sin(i);
    for (int i = 0; i < 10; ++i) weights[std::size_t(i)] = 1;
    const std::vector<double> held = smoothProfile(values, weights, p);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(held[std::size_t(i)], 4.0, 0.02) << i;

    // One pick 5 m off in a straight run: the result stays close to the run.
    std::vector<double> run(30, 6.0), ones(30, 1.0);
    run[15] = 11;
    const std::vector<double> smooth = smoothProfile(run, ones, p);
    for (double v : smooth) EXPECT_NEAR(v, 6.0, 0.01);

    Params flat = p;
    flat.stiffness = 0;
    const std::vector<double> wavy{1, 2, 1.5, 3, 2.5, 2, 1};
    const std::vector<double> same = smoothProfile(wavy, std::vector<double>(7, 1.0), flat);
    for (std::size_t i = 0; i < wavy.size(); ++i) EXPECT_NEAR(same[i], wavy[i], 1e-9) << "no stiffness: the input";
}

}  // namespace
}  // namespace zelt::roads
