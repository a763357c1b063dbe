// The multi-level ICP side by side with Open3D's point-to-plane registration_icp on the same clouds and start,
// and Open3D's evaluate_registration of our pose against our matched fraction; CloudCompare's ICP likewise.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "open3d_side.h"
#include "registration/icp_register.h"
#include "scan_job_pairs.h"
#include "synthetic_rooms.h"

namespace zelt {
namespace {

std::string poseArguments(const Pose4& p)
{
    std::string out;
    char number[32];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            std::snprintf(number, sizeof number, " %.12g", p[c * 4 + r]);
            out += number;
        }
    return out;
}

TEST(IcpOpen3d, PoseAgreesAndTheEvaluationMatchesOurs)
{
    ZELT_REQUIRE_OPEN3D();
    test::TempDir dir;
    // Scan-like pairs: the same room sampled twice, the second one offset; a start near the truth, no yaw search.
    for (const auto& [yaw, tx, ty] : {std::tuple{8.0, 0.5, -0.3}, std::tuple{-4.0, -0.8, 0.4}}) {
        SCOPED_TRACE(yaw);
        const Pose4 truth = test::yawAndShift(yaw, tx, ty);
        const std::vector<float> ref = test::room(1), mov = test::moved(test::room(2), poseInverse(truth));
        test::writeFloats(dir / "ref.f32", ref);
        test::writeFloats(dir / "mov.f32", mov);
        IcpParams p;
        p.yawSearchDeg = 0;
        RegResult ours;
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(icpRegisterClouds(ref, mov, p, &ours)) << ours.error;
        const double ourSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const auto lines = test::runOpen3d("icp " + (dir / "ref.f32").string() + " " + (dir / "mov.f32").string() +
                                           poseArguments(test::kIdentity));
        ASSERT_EQ(lines.size(), 1u);
        const auto v = test::numbersOf(lines[0]);
        ASSERT_EQ(v.size(), 17u);
        Pose4 theirs{};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) theirs[c * 4 + r] = v[1 + r * 4 + c];
        const Pose4 d = poseMultiply(ours.transform, poseInverse(theirs));
        const double deg = poseAngle(d) * 180 / test::kPi, metres = std::sqrt(d[12] * d[12] + d[13] * d[13] + d[14] * d[14]);
        EXPECT_LT(deg, 0.05);
        EXPECT_LT(metres, 0.005);
        std::printf("  pose difference %.4f deg %.2f mm; ours %.3f s (preparation included), Open3D %.3f s\n", deg,
                    metres * 1000, ourSeconds, v[0]);

        // evaluate_registration of our pose on our evaluation sets at our gate.
        IcpCloud rc, mc;
        prepareCloud(ref, p, rc);
        prepareCloud(mov, p, mc);
        test::writeFloats(dir / "ref_eval.f32", rc.sets[std::size_t(rc.eval.setIndex)].xyz);
        test::writeFloats(dir / "mov_eval.f32", mc.sets[std::size_t(mc.eval.setIndex)].xyz);
        const auto eval = test::runOpen3d("evaluate " + (dir / "ref_eval.f32").string() + " " +
                                          (dir / "mov_eval.f32").string() + " 0.06" + poseArguments(ours.transform));
        ASSERT_EQ(eval.size(), 1u);
        const auto fit = test::numbersOf(eval[0]);
        ASSERT_EQ(fit.size(), 2u);
        EXPECT_NEAR(fit[0], ours.matchedFraction, 0.02);
        std::printf("  matched fraction ours %.4f, Open3D fitness %.4f\n", ours.matchedFraction, fit[0]);
    }
}

void writeXyzText(const std::filesystem::path& path, const std::vector<float>& xyz)
{
    std::ofstream out(path);
    char line[96];
    for (std::size_t i = 0; i + 2 < xyz.size(); i += 3) {
        std::snprintf(line, sizeof line, "%.5f %.5f %.5f\n", xyz[i], xyz[i + 1], xyz[i + 2]);
        out << line;
    }
}

// CloudCompare's command-line ICP (rotation about Z only) on the same pair and start: our pose lies within
// 5 mm / 0.05 degrees of its pose. Its ICP draws a random subset of the moving cloud when that holds more points
// than its sampling limit, which moved its pose by a few hundredths of a degree from run to run; with the limit at
// the cloud's size it takes every point and gives the same pose each time.
TEST(IcpCloudCompare, PoseAgreesWithCloudComparesIcp)
{
    if (std::system("command -v CloudCompare >/dev/null 2>&1") != 0) GTEST_SKIP() << "CloudCompare is needed";
    test::TempDir dir;
    const Pose4 truth = test::yawAndShift(8, 0.5, -0.3);
    const std::vector<float> ref = test::room(1), mov = test::moved(test::room(2), poseInverse(truth));
    writeXyzText(dir / "ref.xyz", ref);
    writeXyzText(dir / "mov.xyz", mov);
    const std::string command = "cd " + dir.path().string() +
                                " && QT_QPA_PLATFORM=offscreen CloudCompare -SILENT -NO_TIMESTAMP -O mov.xyz -O ref.xyz"
                                " -ICP -ROT Z -MIN_ERROR_DIFF 1e-8 -ITER 100 -RANDOM_SAMPLING_LIMIT " +
                                std::to_string(mov.size() / 3) + " >cloudcompare.log 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream matrix(dir / "mov_REGISTRATION_MATRIX.txt");
    ASSERT_TRUE(matrix) << "no registration matrix";
    Pose4 theirs{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) matrix >> theirs[c * 4 + r];
    ASSERT_TRUE(matrix);
    IcpParams p;
    p.yawSearchDeg = 0;
    RegResult ours;
    ASSERT_TRUE(icpRegisterClouds(ref, mov, p, &ours)) << ours.error;
    const Pose4 d = poseMultiply(ours.transform, poseInverse(theirs));
    const double deg = poseAngle(d) * 180 / test::kPi, metres = std::sqrt(d[12] * d[12] + d[13] * d[13] + d[14] * d[14]);
    EXPECT_LT(deg, 0.05);
    EXPECT_LT(metres, 0.005);
    std::printf("  pose difference to CloudCompare %.4f deg %.2f mm\n", deg, metres * 1000);
}

// Neighbouring stations of the generated scan job (a room and its doorway, truth from scans.csv), the doorway scan
// put 10 degrees and 0.7 m off its true pose: both registrations start there, ours with its yaw search.
TEST(IcpOpen3d, ScanJobStationPairsAgreeWithOpen3d)
{
    ZELT_REQUIRE_OPEN3D();
    test::TempDir dir;
    std::vector<test::RegistrationCase> cases = test::neighbourPairs(2, 11);
    ASSERT_EQ(cases.size(), 2u);
    for (test::RegistrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        RigidPose offset;
        const double yaw = 10 * test::kPi / 180;
        offset.r = {std::cos(yaw), -std::sin(yaw), 0, std::sin(yaw), std::cos(yaw), 0, 0, 0, 1};
        offset.t = {0.5, -0.5, 0};
        test::moveCase(c, composePoses(offset, c.truth));  // the moving scan now starts at `offset` from the truth
        test::writeFloats(dir / "ref.f32", c.reference);
        test::writeFloats(dir / "mov.f32", c.moving);
        RegResult ours;
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(icpRegisterClouds(c.reference, c.moving, IcpParams{}, &ours)) << ours.error;
        const double ourSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const auto lines = test::runOpen3d("icp " + (dir / "ref.f32").string() + " " + (dir / "mov.f32").string() +
                                           poseArguments(test::kIdentity));
        ASSERT_EQ(lines.size(), 1u);
        const auto v = test::numbersOf(lines[0]);
        ASSERT_EQ(v.size(), 17u);
        Pose4 theirs{};
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) theirs[col * 4 + r] = v[1 + r * 4 + col];
        const auto rigid = [](const Pose4& m) {
            RigidPose f;
            for (int r = 0; r < 3; ++r) {
                for (int col = 0; col < 3; ++col) f.r[r * 3 + col] = m[col * 4 + r];
                f.t[r] = m[12 + r];
            }
            return f;
        };
        const auto [ourDeg, ourMetres] = test::poseError(rigid(ours.transform), c.truth);
        const auto [theirDeg, theirMetres] = test::poseError(rigid(theirs), c.truth);
        const auto [deg, metres] = test::poseError(rigid(ours.transform), rigid(theirs));
        std::printf("  %s: ours %.4f deg %.2f mm from the truth in %.2f s, Open3D %.4f deg %.2f mm in %.2f s, "
                    "apart %.4f deg %.2f mm\n",
                    c.name.c_str(), ourDeg, ourMetres * 1000, ourSeconds, theirDeg, theirMetres * 1000, v[0], deg,
                    metres * 1000);
        EXPECT_LT(ourDeg, 0.02);
        EXPECT_LT(ourMetres, 0.003);
        if (theirDeg < 0.5 && theirMetres < 0.05) {  // where Open3D converges
            EXPECT_LT(deg, 0.05);
            EXPECT_LT(metres, 0.005);
        }
    }
}

}  // namespace
}  // namespace zelt
