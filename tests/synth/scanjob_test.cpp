/*
 * Runs whole scan jobs into temporary folders and reads the written files back. smallJob gives
 * settings that produce two stations, one in the room and one in the main door, and the job tests
 * each change a few of them. The longest test writes one job in three output frames and joins the
 * points through the matrices in job.json, with applyMatrix and applyInverse doing the arithmetic.
 * The others cover repeatable bytes, refused settings, a failing rename, cancelling and the matrix
 * text.
 */
#include "synth/scanjob.h"

#include "core/json_value.h"
#include "platform/file_faults.h"
#include "synth/las_check.h"

#include <cerrno>
#include <fstream>

namespace zelt {
namespace {

// The tilt error and the large origin matter to the frame test: they set the three frames apart,
// so that a pose or origin left out shows up well above the 3 mm tolerance.
ScanJobParams smallJob()
{
    ScanJobParams P;
    P.houseW = 6;
    P.houseD = 5;
    P.roomsX = 0;  // clamped to 1
    P.roomsY = 1;
    P.siteW = 16;
    P.siteD = 14;
    P.trees = 2;
    P.bushes = 3;
    P.pointsPerScan = 500;  // clamped to 1000
    P.stationsOutside = false;
    P.referenceSpacing = 0.3;
    P.origin[0] = 461000;
    P.origin[1] = 7702000;
    P.origin[2] = 300;
    P.poseErrTiltDeg = 1;
    return P;
}

JsonValue readJson(const std::filesystem::path& p)
{
    JsonValue v;
    std::string error;
    EXPECT_TRUE(JsonValue::parse(test::fileBytes(p), v, &error)) << error;
    return v;
}

// Reads the matrix row by row, with the shift in entries 3, 7 and 11. The last row is not read; it
// is taken to be 0, 0, 0, 1.
Vec3 applyMatrix(const JsonValue& m, Vec3 p)
{
    auto e = [&](int i) { return m.at(std::uint64_t(i)).number(0); };
    return {e(0) * p.x + e(1) * p.y + e(2) * p.z + e(3), e(4) * p.x + e(5) * p.y + e(6) * p.z + e(7),
            e(8) * p.x + e(9) * p.y + e(10) * p.z + e(11)};
}

// Subtracts the shift first and then multiplies by the transposed 3 x 3 part. That is the inverse
// only for a pure rotation; a matrix with scale would give wrong points.
Vec3 applyInverse(const JsonValue& m, Vec3 p)
{
    auto e = [&](int i) { return m.at(std::uint64_t(i)).number(0); };
    const Vec3 q{p.x - e(3), p.y - e(7), p.z - e(11)};
    return {e(0) * q.x + e(4) * q.y + e(8) * q.z, e(1) * q.x + e(5) * q.y + e(9) * q.z,
            e(2) * q.x + e(6) * q.y + e(10) * q.z};
}

// One job in each output frame with one seed: the frames are the same points under the written poses.
TEST(ScanJob, OutputFramesAgreeThroughTheWrittenPoses)
{
    test::TempDir dir;
    std::vector<std::string> files[3];
    for (int frame = 0; frame < 3; ++frame) {
        ScanJobParams P = smallJob();
        // Frame 0 is the perturbed world, 1 the scanner's own frame and 2 the true world. The
        // reference cloud and the mesh are checked in the last one only, so the other runs leave
        // them out.
        P.outputFrame = frame;
        P.writeReference = P.writeObj = frame == 2;
        std::string summary, error;
        ASSERT_TRUE(writeScanJob((dir / std::to_string(frame)).string(), P, nullptr, &summary, &error, &files[frame]))
            << error;
        ASSERT_EQ(files[frame].size(), 2u);
        if (frame == 2) {
            EXPECT_NE(summary.find("Scan job written: 2 stations (1 rooms, 1 doorways, 0 outside)"), std::string::npos)
                << summary;
            EXPECT_NE(summary.find("Output frame: true world. Truth in job.json / scans.csv, world_reference.las, "
                                   "world.obj."),
                      std::string::npos)
                << summary;
        }
    }
    EXPECT_EQ(files[2][0], (dir / "2" / "scan_000_room_1_1.las").string());
    EXPECT_EQ(files[2][1], (dir / "2" / "scan_001_door_main.las").string());
    // The job.json of frame 0 serves all three runs, since one seed gives the same poses whatever
    // the frame.
    const JsonValue job = readJson(dir / "0" / "job.json");
    EXPECT_EQ(job.get("generator").asString(), "zelt-synth-scanjob");
    // The file holds the settings as used: 0 rooms became 1 and 500 points became 1000.
    EXPECT_EQ(job.get("params").get("roomsX").number(0), 1);
    EXPECT_EQ(job.get("params").get("pointsPerScan").number(0), 1000);
    const JsonValue& scans = job.get("scans");
    ASSERT_EQ(scans.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        const JsonValue& entry = scans.at(std::uint64_t(s));
        const auto world = test::expectReadersAgree(files[2][s]);
        const auto local = test::readLasPoints(files[1][s]);
        const auto pert = test::readLasPoints(files[0][s]);
        // Equal counts are needed below, where index i stands for the same point in all three
        // files.
        ASSERT_EQ(world.size(), local.size());
        ASSERT_EQ(world.size(), pert.size());
        EXPECT_EQ(entry.get("points").number(0), double(world.size()));
        EXPECT_GE(world.size(), 1000u);  // a scan up to 5 % over the target stays whole
        EXPECT_LE(world.size(), 1050u);
        for (std::size_t i = 0; i < world.size(); i += 7) {
            const Vec3 w{world[i].x, world[i].y, world[i].z};
            const Vec3 a = applyMatrix(entry.get("worldFromLocalTrue"), {local[i].x, local[i].y, local[i].z});
            // Undoes the perturbed pose to get back to the scanner's frame, then applies the true
            // one.
            const Vec3 b = applyMatrix(entry.get("worldFromLocalTrue"),
                                       applyInverse(entry.get("worldFromLocalPerturbed"), {pert[i].x, pert[i].y, pert[i].z}));
            for (const Vec3& v : {a, b}) {
                // 3 mm leaves room for the rounding of the stored coordinates and of the matrix
                // entries.
                ASSERT_NEAR(v.x, w.x, 3e-3);
                ASSERT_NEAR(v.y, w.y, 3e-3);
                ASSERT_NEAR(v.z, w.z, 3e-3);
            }
        }
        // The true position is the scanner centre; the frame-1 points are around the local origin.
        EXPECT_NEAR(entry.get("truePos").at(std::uint64_t(0)).number(0),
                    entry.get("worldFromLocalTrue").at(std::uint64_t(3)).number(0), 1e-6);
    }
    // scans.csv carries the same stations, positions with the origin added.
    std::ifstream csv(dir / "0" / "scans.csv");
    std::string header, row;
    std::getline(csv, header);
    EXPECT_EQ(header.rfind("index,name,kind,room,file,points,true_x", 0), 0u);
    std::getline(csv, row);
    // The cast to a whole number makes to_string print 1000 instead of 1000.000000.
    EXPECT_EQ(row.rfind("0,room_1_1,room,0,scan_000_room_1_1.las," + std::to_string(std::uint64_t(scans.at(std::uint64_t(0)).get("points").number(0))) + ",", 0), 0u) << row;
    // The reference cloud and the mesh are in the true world.
    const auto ref = test::expectReadersAgree((dir / "2" / "world_reference.las").string());
    ASSERT_GT(ref.size(), 1000u);
    for (const auto& p : ref) {
        // Half the site to each side of the origin, 16 / 2 = 8 m and 14 / 2 = 7 m, with 1 mm for
        // rounding.
        ASSERT_LE(std::fabs(p.x - 461000), 8 + 1e-3);
        ASSERT_LE(std::fabs(p.y - 7702000), 7 + 1e-3);
    }
    const std::string obj = test::fileBytes(dir / "2" / "world.obj");
    // The site runs from x = 460992 to 461008, so a first vertex starting with 46 shows that the
    // origin was added.
    EXPECT_EQ(obj.rfind("# ZELTA synthetic scan job -- the model (site frame + origin)\nv 46", 0), 0u);
    EXPECT_NE(obj.find("\ng ground\nf "), std::string::npos);
    EXPECT_NE(obj.find("\ng glass\nf "), std::string::npos);
}

TEST(ScanJob, SameSeedSameFiles)
{
    test::TempDir dir;
    ScanJobParams P = smallJob();
    P.writeObj = false;
    std::vector<std::string> a, b;
    ASSERT_TRUE(writeScanJob((dir / "a").string(), P, nullptr, nullptr, nullptr, &a));
    ASSERT_TRUE(writeScanJob((dir / "b").string(), P, nullptr, nullptr, nullptr, &b));
    // The two jobs differ in their folder, so equal bytes also mean that none of these files
    // depends on the output path.
    for (const char* f : {"scan_000_room_1_1.las", "scan_001_door_main.las", "job.json", "scans.csv",
                          "world_reference.las"})
        EXPECT_EQ(test::fileBytes(dir / "a" / f), test::fileBytes(dir / "b" / f)) << f;
}

TEST(ScanJob, RefusedSettings)
{
    struct Case {
        const char* what;
        std::function<void(ScanJobParams&)> set;
        std::string error;
    };
    // Each case breaks one rule. A width of 6 + 7.99 m is 0.01 m short of the 14 m needed, while
    // exactly 14 m is accepted at the end of the test. A 500 m site at 0.01 m has 50,000 steps a
    // side, about 2.5 billion ground points.
    const std::vector<Case> cases = {
        {"small site", [](ScanJobParams& p) { p.siteW = p.houseW + 7.99; },
         "the site must be at least 8 m larger than the house in both directions"},
        {"small house", [](ScanJobParams& p) { p.houseD = 2.5; }, "the house must be at least 3 m in both directions"},
        {"no stations", [](ScanJobParams& p) { p.stationsRooms = p.stationsDoors = p.stationsOutside = false; },
         "no stations (every kind is switched off)"},
        {"fine reference", [](ScanJobParams& p) { p.siteW = p.siteD = 500, p.referenceSpacing = 0.01; },
         "world_reference.las at 0.010 m would be about"},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        ScanJobParams P = smallJob();
        c.set(P);
        std::string error;
        // The marker entry shows that a refused job does not touch the caller's list.
        std::vector<std::string> files{"untouched"};
        EXPECT_FALSE(writeScanJob((dir / "job").string(), P, nullptr, nullptr, &error, &files)) << c.what;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
        EXPECT_EQ(files, std::vector<std::string>{"untouched"});
        EXPECT_FALSE(std::filesystem::exists(dir / "job" / "scan_000_room_1_1.las")) << c.what;
    }
    test::TempDir dir;
    ScanJobParams edge = smallJob();
    edge.siteW = edge.houseW + 8;
    edge.writeReference = edge.writeObj = false;
    EXPECT_TRUE(writeScanJob((dir / "edge").string(), edge, nullptr, nullptr, nullptr, nullptr));
}

TEST(ScanJob, TruthThatCannotBeWrittenFailsTheJob)
{
    test::TempDir dir;
    ScanJobParams P = smallJob();
    P.writeReference = P.writeObj = false;
    std::string error;
    {
        // The two station files are renamed into place; the third rename is job.json's.
        platform::FileFailureScope fault(platform::FileOp::Rename, 3, ENOSPC);
        EXPECT_FALSE(writeScanJob(dir.path().string(), P, nullptr, nullptr, &error, nullptr));
    }
    EXPECT_EQ(error.rfind("cannot write " + (dir / "job.json").string(), 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists(dir / "job.json"));
    // The flag is up before the start, so no station is written. The folder itself is still made:
    // is_empty would throw if it did not exist.
    std::atomic<bool> cancel{true};
    SynthProgress progress{&cancel, nullptr};
    EXPECT_FALSE(writeScanJob((dir / "c").string(), P, &progress, nullptr, &error, nullptr));
    EXPECT_EQ(error, "cancelled");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "c"));
}

TEST(ScanJob, MatrixText)
{
    // The negated sine of 0 is minus zero, which prints with its sign; the last row is written as
    // bare integers.
    EXPECT_EQ(matrixJson(rotZ(0), {1, 2, -0.5}),
              "[1.000000, -0.000000, 0.000000, 1.000000, 0.000000, 1.000000, 0.000000, 2.000000, 0.000000, 0.000000, "
              "1.000000, -0.500000, 0, 0, 0, 1]");
}

}  // namespace
}  // namespace zelt
