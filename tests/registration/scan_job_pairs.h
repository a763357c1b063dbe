#pragma once
// Test data of the pairwise registration from the synthetic scan job: one job written once per test program
// (scanner-local stations, the world reference cloud), read back through the LAS reader, with each station's
// true pose from scans.csv; pairs of neighbouring stations with the moving scan turned and shifted at random,
// and overlapping crops of the reference cloud, one of them moved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cloud/formats/las_reader.h"
#include "registration/rigid_pose.h"
#include "support/test_paths.h"
#include "synth/scan_job_rows.h"
#include "synth/scanjob.h"

namespace zelt::test {

struct ScanStation {
    std::string name, kind;
    int room = -1;
    RigidPose worldFromLocal;  // true pose
    std::vector<float> xyz;    // scanner-local
};

struct ScanJobData {
    std::unique_ptr<TempDir> dir;
    std::vector<ScanStation> stations;
    std::vector<float> reference;  // world reference cloud, site frame
    bool ok = false;
};

inline std::vector<float> readLasXyz(const std::string& path)
{
    LasReader reader;
    std::string error;
    std::vector<LasPoint> batch;
    std::vector<float> xyz;
    if (!reader.open(path, &error)) {
        ADD_FAILURE() << error;
        return xyz;
    }
    while (reader.read(batch, 1 << 20) > 0)
        for (const LasPoint& p : batch) xyz.insert(xyz.end(), {float(p.x), float(p.y), float(p.z)});
    return xyz;
}

// The default house (3 x 2 rooms) scanned from its rooms and doorways at 100,000 points a station.
inline ScanJobParams houseScanParams()
{
    ScanJobParams params;
    params.pointsPerScan = 100000;
    params.stationsOutside = false;
    params.outputFrame = 1;
    params.referenceSpacing = 0.15;
    params.writeObj = false;
    return params;
}

// A scan job written, read back into memory and deleted.
inline ScanJobData makeScanJob(const ScanJobParams& params)
{
        ScanJobData d;
        d.dir = std::make_unique<TempDir>();
        std::string error;
        std::vector<std::string> files;
        const std::string folder = (d.dir->path() / "job").string();
        if (!writeScanJob(folder, params, nullptr, nullptr, &error, &files)) {
            ADD_FAILURE() << error;
            return d;
        }
        for (const ScanJobRow& r : readScanJobRows(folder)) {
            ScanStation s;
            s.name = r.name;
            s.kind = r.kind;
            s.room = r.room;
            const double yaw = r.yawDegrees * M_PI / 180;
            s.worldFromLocal.r = {std::cos(yaw), -std::sin(yaw), 0, std::sin(yaw), std::cos(yaw), 0, 0, 0, 1};
            s.worldFromLocal.t = {r.position[0], r.position[1], r.position[2]};
            s.xyz = readLasXyz(folder + "/" + r.file);
            d.stations.push_back(std::move(s));
        }
        d.reference = readLasXyz(folder + "/world_reference.las");
        std::filesystem::remove_all(folder);  // everything the tests use is in memory now
        d.ok = !d.stations.empty() && !d.reference.empty();
        return d;
}

// The house job, written once per test program.
inline const ScanJobData& scanJob()
{
    static ScanJobData data = makeScanJob(houseScanParams());
    return data;
}

// The generator's default job (the house, its doorways and the stations outside on the site) in scanner-local
// frames, without the range scale error.
inline const ScanJobData& siteScanJob()
{
    static ScanJobData data = [] {
        ScanJobParams params;
        params.outputFrame = 1;
        params.rangeScaleErr = 0;
        params.referenceSpacing = 0.5;
        params.writeObj = false;
        return makeScanJob(params);
    }();
    return data;
}

// A corridor: the house as three empty rooms of 6 x 3 m in a row, scanned from their middles and doorways. Its
// long walls hold a scan across the corridor; only the far end walls and the doorways' jambs hold it along.
inline const ScanJobData& corridorJob()
{
    static ScanJobData data = [] {
        ScanJobParams params = houseScanParams();
        params.houseW = 18;
        params.houseD = 3;
        params.roomsX = 3;
        params.roomsY = 1;
        params.furnitureMin = params.furnitureMax = 0;
        // Without a range scale error: the far end walls hold the scans along the corridor, and a scale error of
        // 0.05 % moves them by 4 mm at 9 m, so no rigid pose would be the truth to the millimetre.
        params.rangeScaleErr = 0;
        return makeScanJob(params);
    }();
    return data;
}

struct RegistrationCase {
    std::string name;
    std::vector<float> reference, moving;
    RigidPose truth;  // moving -> reference
};

// Moves the moving cloud of a case by `move` and keeps the truth in step.
inline void moveCase(RegistrationCase& c, const RigidPose& move)
{
    std::vector<float> moved;
    transformXyz(c.moving, move, moved);
    c.moving.swap(moved);
    c.truth = composePoses(c.truth, invertPose(move));
}

// A turn about z by a yaw drawn from [0, 360) degrees and a level shift of up to `shift` metres. A scan keeps
// its scanner at its origin only without a shift: the range spheres of the free-space tests stand there.
inline RigidPose randomYawAndShift(std::mt19937& random, double shift)
{
    std::uniform_real_distribution<double> unit(0, 1);
    const double yaw = 2 * M_PI * unit(random);
    RigidPose move;
    move.r = {std::cos(yaw), -std::sin(yaw), 0, std::sin(yaw), std::cos(yaw), 0, 0, 0, 1};
    const double length = shift * unit(random), heading = 2 * M_PI * unit(random);
    move.t = {length * std::cos(heading), length * std::sin(heading), 0};
    return move;
}

// Each doorway station paired with the room on either side of it (reference: the room), up to `count` pairs;
// the doorway scan turned about its scanner by a random yaw.
inline std::vector<RegistrationCase> neighbourPairs(const ScanJobData& job, std::size_t count, std::uint32_t seed)
{
    std::vector<RegistrationCase> cases;
    std::mt19937 random(seed);
    for (const ScanStation& door : job.stations) {
        if (door.kind != "door") continue;
        int a = 0, b = 0;
        if (std::sscanf(door.name.c_str(), "door_%d-%d", &a, &b) != 2) continue;
        for (const int room : {a - 1, b - 1}) {
            for (const ScanStation& s : job.stations) {
                if (s.kind != "room" || s.room != room || cases.size() >= count) continue;
                RegistrationCase c{s.name + " <- " + door.name, s.xyz, door.xyz,
                                   composePoses(invertPose(s.worldFromLocal), door.worldFromLocal)};
                moveCase(c, randomYawAndShift(random, 0));
                cases.push_back(std::move(c));
            }
        }
    }
    return cases;
}

// The house job's neighbour pairs.
inline std::vector<RegistrationCase> neighbourPairs(std::size_t count, std::uint32_t seed)
{
    return neighbourPairs(scanJob(), count, seed);
}

// The reference points inside [x0, x1) x [y0, y1), in coordinates whose origin lies 5 m beyond the crop's
// (x0, y0) corner, as a cut-out cloud keeps them: no scanner stands at its origin.
inline std::vector<float> cropReference(double x0, double x1, double y0, double y1)
{
    const std::vector<float>& all = scanJob().reference;
    std::vector<float> out;
    for (std::size_t i = 0; i + 2 < all.size(); i += 3)
        if (all[i] >= x0 && all[i] < x1 && all[i + 1] >= y0 && all[i + 1] < y1)
            out.insert(out.end(), {float(all[i] - x0 + 5), float(all[i + 1] - y0 + 5), all[i + 2]});
    return out;
}

// Two crops of the reference cloud around the house sharing 60 % of their width, the second one moved.
inline std::vector<RegistrationCase> cropPairs(std::uint32_t seed)
{
    std::vector<RegistrationCase> cases;
    std::mt19937 random(seed);
    // Crops 20 m wide overlapping by 12 m, along x and along y, placed off the house's centre: the house is nearly
    // symmetric, and a crop that is its partner turned by 180 degrees would overlap it better than the truth.
    const struct {
        const char* name;
        double a[4], b[4];
    } layouts[] = {{"crops along x", {-14, 6, -13, 5}, {-6, 14, -13, 5}},
                   {"crops along y", {-12, 6, -14, 6}, {-12, 6, -6, 14}}};
    for (const auto& l : layouts) {
        RigidPose truth;  // between the two crops' origins
        truth.t = {l.b[0] - l.a[0], l.b[2] - l.a[2], 0};
        RegistrationCase c{l.name, cropReference(l.a[0], l.a[1], l.a[2], l.a[3]),
                           cropReference(l.b[0], l.b[1], l.b[2], l.b[3]), truth};
        moveCase(c, randomYawAndShift(random, 5));
        cases.push_back(std::move(c));
    }
    return cases;
}

// Rotation angle (degrees) and translation distance between two poses.
inline std::pair<double, double> poseError(const RigidPose& a, const RigidPose& b)
{
    const RigidPose d = composePoses(invertPose(b), a);
    return {poseAngleDegrees(d), std::sqrt(std::pow(a.t[0] - b.t[0], 2) + std::pow(a.t[1] - b.t[1], 2) +
                                           std::pow(a.t[2] - b.t[2], 2))};
}

}  // namespace zelt::test
