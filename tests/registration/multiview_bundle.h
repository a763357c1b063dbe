#pragma once
// A bundle of the generated house's scans for the multiview refinements: chosen stations in world coordinates,
// each but the first moved by a random turn and shift about its scanner, thinned and given normals toward it.
#include <Eigen/Geometry>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "registration/refine_multiview.h"
#include "registration/voxel_sampling.h"
#include "scan_job_pairs.h"
#include "scene/vr_shared.h"

namespace zelt::test {

struct MultiviewBundle {
    std::vector<MwCloud> clouds;
    std::vector<Eigen::Matrix4d> perturbation;  // applied to each cloud's world points
    std::vector<Eigen::Vector3d> stations;      // world positions of the scanners
};

inline Eigen::Matrix4d worldFromLocal(const ScanStation& s)
{
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) m(r, c) = s.worldFromLocal.r[std::size_t(3 * r + c)];
        m(r, 3) = s.worldFromLocal.t[std::size_t(r)];
    }
    return m;
}

// A turn of `degrees` about a random axis through `centre` and a shift of `metres` in a random direction.
inline Eigen::Matrix4d randomMotion(std::mt19937& random, double degrees, double metres, const Eigen::Vector3d& centre)
{
    std::normal_distribution<double> normal(0, 1);
    const Eigen::Vector3d axis = Eigen::Vector3d(normal(random), normal(random), normal(random)).normalized();
    const Eigen::Vector3d shift = Eigen::Vector3d(normal(random), normal(random), normal(random)).normalized() * metres;
    Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
    m.topLeftCorner<3, 3>() = Eigen::AngleAxisd(degrees * M_PI / 180, axis).toRotationMatrix();
    m.topRightCorner<3, 1>() = centre - m.topLeftCorner<3, 3>() * centre + shift;
    return m;
}

// The house job without the scanners' range-scale errors: each scan is then rigidly true to the house, so that a
// bundle has one exact answer to come back to (a scale error of 5e-4 bends a bundle by centimetres).
inline const ScanJobData& rigidScanJob()
{
    static ScanJobData data = [] {
        ScanJobParams params = houseScanParams();
        params.rangeScaleErr = 0;
        return makeScanJob(params);
    }();
    return data;
}

// Stations `chosen` of the generated house, every cloud listing all others as neighbours, the first fixed.
inline MultiviewBundle houseBundle(const std::vector<std::size_t>& chosen, double degrees, double metres,
                                   double voxel, std::size_t budget, std::uint32_t seed)
{
    MultiviewBundle bundle;
    std::mt19937 random(seed);
    const ScanJobData& job = rigidScanJob();
    for (std::size_t k = 0; k < chosen.size(); ++k) {
        const ScanStation& s = job.stations[chosen[k]];
        const Eigen::Matrix4d truth = worldFromLocal(s);
        const Eigen::Vector3d station = truth.topRightCorner<3, 1>();
        const Eigen::Matrix4d move =
            k == 0 ? Eigen::Matrix4d::Identity() : randomMotion(random, degrees, metres, station);
        const Eigen::Matrix4d toShared = move * truth;
        std::vector<float> shared;
        for (std::size_t i = 0; i + 2 < s.xyz.size(); i += 3) {
            const Eigen::Vector4d p = toShared * Eigen::Vector4d(s.xyz[i], s.xyz[i + 1], s.xyz[i + 2], 1);
            shared.insert(shared.end(), {float(p.x()), float(p.y()), float(p.z())});
        }
        MwCloud cloud;
        voxelSample(shared, voxel, budget, cloud.points);
        cloud.hash.build(cloud.points, voxel);
        estimateNormals(cloud.points, cloud.hash, 2.5 * voxel, cloud.normals);
        const Eigen::Vector3d seen = (move * station.homogeneous()).head<3>();
        orientNormalsToward(cloud, {seen.x(), seen.y(), seen.z()});
        cloud.fixed = k == 0;
        for (std::size_t j = 0; j < chosen.size(); ++j)
            if (j != k) cloud.neighbours.push_back(std::int32_t(j));
        bundle.clouds.push_back(std::move(cloud));
        bundle.perturbation.push_back(move);
        bundle.stations.push_back(station);
    }
    return bundle;
}

// `count` stations that see each other: the first room, then by turns a doorway of a room already chosen and the
// room on its other side.
inline std::vector<std::size_t> connectedStations(std::size_t count)
{
    const auto& stations = rigidScanJob().stations;
    std::vector<std::size_t> chosen;
    std::vector<int> rooms;
    const auto roomStation = [&](int room) {
        for (std::size_t i = 0; i < stations.size(); ++i)
            if (stations[i].kind == "room" && stations[i].room == room) return i;
        return stations.size();
    };
    chosen.push_back(roomStation(0));
    rooms.push_back(0);
    for (bool grew = true; grew && chosen.size() < count;) {
        grew = false;
        for (std::size_t i = 0; i < stations.size() && chosen.size() < count; ++i) {
            int a = 0, b = 0;
            if (stations[i].kind != "door" || std::sscanf(stations[i].name.c_str(), "door_%d-%d", &a, &b) != 2) continue;
            const bool hasA = std::count(rooms.begin(), rooms.end(), a - 1) > 0;
            const bool hasB = std::count(rooms.begin(), rooms.end(), b - 1) > 0;
            if (hasA == hasB || std::count(chosen.begin(), chosen.end(), i)) continue;
            chosen.push_back(i);
            const int other = hasA ? b - 1 : a - 1;
            if (chosen.size() < count && roomStation(other) < stations.size()) chosen.push_back(roomStation(other));
            rooms.push_back(other);
            grew = true;
        }
    }
    return chosen;
}

// Error of cloud k after the refinement: the turn (degrees) and the shift of its scanner (metres) that remain.
inline std::pair<double, double> bundleError(const MultiviewBundle& bundle, std::size_t k)
{
    const Eigen::Matrix4d left =
        Eigen::Map<const Eigen::Matrix4d>(bundle.clouds[k].pose.data()) * bundle.perturbation[k];
    const double angle = Eigen::AngleAxisd(Eigen::Matrix3d(left.topLeftCorner<3, 3>())).angle() * 180 / M_PI;
    const Eigen::Vector3d s = bundle.stations[k];
    return {angle, ((left * s.homogeneous()).head<3>() - s).norm()};
}

}  // namespace zelt::test
