#pragma once
// What no registration without control can see of a block: a common scale and turn of all its stations about the
// fixed one. A uniform stretch of every scan's ranges scales the whole block, and the fixed cloud's own turn
// error turns it; the best such similarity taken out of the solved stations' places against their truth leaves
// what the registration itself laid off.
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/registration/report_rows.h"

namespace zelt::test {

// Each station file's range scale as the generator drew it (job.json's "rangeScale", 1 = true ranges).
inline std::map<std::string, double> jobRangeScales(const std::filesystem::path& json)
{
    const std::string flat = jobTextOnOneLine(json);
    static const std::regex scan(R"re("file": "([^"]+)".*?"rangeScale": (-?[0-9.eE+-]+))re");
    std::map<std::string, double> out;
    for (std::sregex_iterator m(flat.begin(), flat.end(), scan), end; m != end; ++m)
        out[(*m)[1]] = std::stod((*m)[2]);
    return out;
}

struct SimilarityTakenOut {
    double scale = 1;        // what the block's places are scaled by about the fixed station to lie on their truth
    double turnDegrees = 0;  // its turn about the fixed station
    std::vector<double> errors;  // each station's distance from its truth once the similarity is taken out
};

// The scale s and rotation R about `centre` that lay the placed stations nearest their truth (least squares of
// truth - centre against s R (placed - centre)), and what each is left off once they are taken out.
inline SimilarityTakenOut similarityAbout(const Eigen::Vector3d& centre, const std::vector<Eigen::Vector3d>& placed,
                                          const std::vector<Eigen::Vector3d>& truth)
{
    SimilarityTakenOut out;
    Eigen::Matrix3d cross = Eigen::Matrix3d::Zero();
    double spread = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        cross += (truth[i] - centre) * (placed[i] - centre).transpose();
        spread += (placed[i] - centre).squaredNorm();
    }
    Eigen::Matrix3d turn = Eigen::Matrix3d::Identity();
    if (spread > 0) {
        const Eigen::JacobiSVD<Eigen::Matrix3d> svd(cross, Eigen::ComputeFullU | Eigen::ComputeFullV);
        Eigen::Vector3d sign(1, 1, (svd.matrixU() * svd.matrixV().transpose()).determinant() < 0 ? -1 : 1);
        turn = svd.matrixU() * sign.asDiagonal() * svd.matrixV().transpose();
        out.scale = (turn.transpose() * cross).trace() / spread;
    }
    out.turnDegrees = turnDegrees(turn);
    for (std::size_t i = 0; i < placed.size(); ++i)
        out.errors.push_back((centre + out.scale * turn * (placed[i] - centre) - truth[i]).norm());
    return out;
}

// The median, 95th percentile (nearest rank) and largest of `values`; zeros when there are none.
struct Spread3 {
    double median = 0, p95 = 0, max = 0;
};
inline Spread3 spreadOf(std::vector<double> values)
{
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const std::size_t rank95 = std::size_t(std::ceil(0.95 * double(n)));
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values[std::max<std::size_t>(rank95, 1) - 1], values.back()};
}

}  // namespace zelt::test
