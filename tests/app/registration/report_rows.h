#pragma once
// The "[clouds]" rows of a registration report as the window tests read them back: each cloud's file, whether
// it is the fixed cloud, its pose (rows 0..2 of the 4 x 4) and its origin; the "[pairs]" rows' names, acceptance
// and residuals; a generated job's true poses and the
// worst error of the reported poses against them.
#include <Eigen/Dense>

#include "registration/residual_ramp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zelt::test {

struct ReportCloudRow {
    std::string file;
    bool fixed = false;
    std::string state;  // "fixed", "solved", "suspect", "unconnected" or "-"
    int bundle = -1;    // the solve's cluster, -1 without a state
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
};

inline std::vector<ReportCloudRow> reportClouds(const std::filesystem::path& csv)
{
    std::ifstream in(csv);
    std::vector<ReportCloudRow> rows;
    std::string line;
    bool clouds = false;
    while (std::getline(in, line)) {
        if (line == "[clouds]") {
            clouds = true;
            std::getline(in, line);  // the header
            continue;
        }
        if (!line.empty() && line[0] == '[') clouds = false;
        if (!clouds) continue;
        // index,"name","path",picked,fixed,state,comp,sx,sy,sz,ox,oy,oz,m00..m23
        std::smatch m;
        if (!std::regex_match(line, m, std::regex(R"re((\d+),"[^"]*","([^"]*)",(\d),(\d),([a-z-]+),(-?\d+),(.*))re"))) continue;
        ReportCloudRow r;
        r.file = std::filesystem::path(m[2].str()).filename().string();
        r.fixed = m[4] == "1";
        r.state = m[5];
        r.bundle = std::stoi(m[6].str());
        std::string rest = m[7];
        std::vector<std::string> cells;
        std::stringstream s(rest);
        for (std::string cell; std::getline(s, cell, ',');) cells.push_back(cell);
        if (cells.size() != 18) continue;
        for (int a = 0; a < 3; ++a) r.origin[a] = std::stod(cells[std::size_t(3 + a)]);
        for (int i = 0; i < 12; ++i) r.pose(i / 4, i % 4) = std::stod(cells[std::size_t(6 + i)]);
        rows.push_back(r);
    }
    return rows;
}

// The "[pairs]" rows of a report: the two names, whether the pair was accepted and its residual.
struct ReportPairRow {
    std::string a, b;
    bool accepted = false;
    double residual = 0;
};
inline std::vector<ReportPairRow> reportPairs(const std::filesystem::path& csv)
{
    std::ifstream in(csv);
    std::vector<ReportPairRow> rows;
    bool inPairs = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "[pairs]") {
            inPairs = true;
            std::getline(in, line);  // the header
            continue;
        }
        if (!line.empty() && line[0] == '[') inPairs = false;
        std::smatch m;
        if (!inPairs || !std::regex_match(line, m, std::regex(R"re("([^"]*)","([^"]*)",(.*))re"))) continue;
        std::vector<std::string> cells;
        std::stringstream rest(m[3].str());
        for (std::string cell; std::getline(rest, cell, ',');) cells.push_back(cell);
        // overlap, status, ok, confident, rmse_m, fitness, margin, violation, rot_deg, trans_m, accepted, used, residual_m
        if (cells.size() < 13) continue;
        rows.push_back({m[1], m[2], cells[10] == "1", std::stod(cells[12])});
    }
    return rows;
}

// Whether "#rrggbb" is the residual ramp's colour of a residual the report gives to a micrometre: each channel
// between those of the two ends of its rounding.
inline bool rampColourOfReported(const std::string& hex, double residual, double scale)
{
    if (hex.size() != 7 || hex[0] != '#') return false;
    const auto lo = residualColourBytes(std::max(residual - 5e-7, 0.0), scale), hi = residualColourBytes(residual + 5e-7, scale);
    for (std::size_t k = 0; k < 3; ++k) {
        const int channel = std::stoi(hex.substr(1 + 2 * k, 2), nullptr, 16);
        if (channel < std::min(lo[k], hi[k]) || channel > std::max(lo[k], hi[k])) return false;
    }
    return true;
}

inline std::vector<double> numbersIn(const std::string& text)
{
    std::vector<double> out;
    static const std::regex number(R"(-?\d+(\.\d+)?(e-?\d+)?)");
    for (std::sregex_iterator m(text.begin(), text.end(), number), end; m != end; ++m) out.push_back(std::stod(m->str()));
    return out;
}

// Each station file's true world-from-local pose and the world-from-local pose of its file's frame, from
// job.json: the perturbed pose, or the identity for a job written in scanner-local frames.
// job.json's text with its line breaks as spaces, for the patterns that read a station's fields across lines.
inline std::string jobTextOnOneLine(const std::filesystem::path& json)
{
    std::ifstream in(json);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::regex_replace(text, std::regex("\n"), " ");
}

inline std::map<std::string, std::pair<Eigen::Matrix4d, Eigen::Matrix4d>> jobPoses(const std::filesystem::path& json,
                                                                                   bool localFrames = false)
{
    const auto rowMajor = [](const std::vector<double>& v) {
        Eigen::Matrix4d m = Eigen::Matrix4d::Identity();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) m(r, c) = v[std::size_t(4 * r + c)];
        return m;
    };
    std::map<std::string, std::pair<Eigen::Matrix4d, Eigen::Matrix4d>> out;
    static const std::regex scan(
        R"re("file": "([^"]+)".*?"worldFromLocalTrue": \[([^\]]+)\],\s*"worldFromLocalPerturbed": \[([^\]]+)\])re");
    const std::string flat = jobTextOnOneLine(json);
    for (std::sregex_iterator m(flat.begin(), flat.end(), scan), end; m != end; ++m)
        out[(*m)[1]] = {rowMajor(numbersIn((*m)[2])),
                        localFrames ? Eigen::Matrix4d::Identity() : rowMajor(numbersIn((*m)[3]))};
    return out;
}

struct PoseError {
    double metres = 0, degrees = 0;
};

// The turn of a rotation, from its skew part against its trace: the arc cosine of (trace - 1) / 2 is flat near
// zero, so the six decimals of job.json's matrices alone would read as a turn of about 0.07 degrees.
inline double turnDegrees(const Eigen::Matrix3d& d)
{
    const Eigen::Vector3d skew(d(2, 1) - d(1, 2), d(0, 2) - d(2, 0), d(1, 0) - d(0, 1));
    return std::atan2(skew.norm(), d.trace() - 1) * 180 / M_PI;
}

// Where each reported cloud belongs by the truth, held where the fixed cloud lies: its pose matrix and its
// station in its own frame, by file; false without a fixed row or with a row the truth does not know.
struct TruePlace {
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
    Eigen::Vector4d station = Eigen::Vector4d::UnitW();
};
inline bool truePlaces(const std::vector<ReportCloudRow>& rows,
                       const std::map<std::string, std::pair<Eigen::Matrix4d, Eigen::Matrix4d>>& truth,
                       std::map<std::string, TruePlace>& out)
{
    using Mat = Eigen::Matrix4d;
    out.clear();
    const auto fixed = std::find_if(rows.begin(), rows.end(), [](const ReportCloudRow& r) { return r.fixed; });
    if (fixed == rows.end() || !truth.count(fixed->file)) return false;
    // File coordinates less the frame origin are the clouds' local coordinates.
    Mat toFrame = Mat::Identity();
    toFrame.block<3, 1>(0, 3) = -fixed->origin;
    const Mat correctF = truth.at(fixed->file).first * truth.at(fixed->file).second.inverse();
    for (const ReportCloudRow& r : rows) {
        if (!truth.count(r.file)) return false;
        const auto& [wt, wp] = truth.at(r.file);
        // Where cloud r's file points belong, in the fixed cloud's file frame, then the frame.
        TruePlace& place = out[r.file];
        place.pose = fixed->pose * toFrame * correctF.inverse() * wt * wp.inverse() * toFrame.inverse();
        place.station << wp(0, 3) - fixed->origin.x(), wp(1, 3) - fixed->origin.y(), wp(2, 3) - fixed->origin.z(), 1;
    }
    return true;
}

// How far `pose` leaves a cloud from `expected`: the distance at its station and the turn.
inline PoseError poseErrorAt(const Eigen::Matrix4d& expected, const Eigen::Matrix4d& pose, const Eigen::Vector4d& station)
{
    PoseError e;
    e.metres = (expected * station - pose * station).head<3>().norm();
    e.degrees = turnDegrees(expected.block<3, 3>(0, 0).transpose() * pose.block<3, 3>(0, 0));
    return e;
}

// Each reported cloud's distance (at its station) and turn from its truth relative to the fixed cloud, by file;
// false without a fixed row or with a row the truth does not know.
inline bool poseErrors(const std::vector<ReportCloudRow>& rows,
                       const std::map<std::string, std::pair<Eigen::Matrix4d, Eigen::Matrix4d>>& truth,
                       std::map<std::string, PoseError>& out)
{
    out.clear();
    std::map<std::string, TruePlace> places;
    if (!truePlaces(rows, truth, places)) return false;
    for (const ReportCloudRow& r : rows) out[r.file] = poseErrorAt(places.at(r.file).pose, r.pose, places.at(r.file).station);
    return true;
}

// Each cloud's error against its truth relative to the hub its bundle was solved to: the fixed cloud for the
// block, its own hub for a bundle the fixed cloud does not reach that still reads as solved (a Register and solve
// leaves one pinned at its hub, so only its members' places relative to each other are claimed; a Global register
// leaves such clouds not connected, measured with the rest). Clouds outside every bundle are measured against
// the fixed cloud.
inline std::map<std::string, PoseError> poseErrorsInTheirBundles(
    const std::vector<ReportCloudRow>& rows,
    const std::map<std::string, std::pair<Eigen::Matrix4d, Eigen::Matrix4d>>& truth)
{
    std::map<std::string, PoseError> out, all;
    if (!poseErrors(rows, truth, all)) return out;
    const auto fixed = std::find_if(rows.begin(), rows.end(), [](const ReportCloudRow& r) { return r.fixed; });
    for (const ReportCloudRow& hub : rows) {
        if (hub.state != "fixed" || hub.bundle < 0 || (!hub.fixed && fixed != rows.end() && fixed->bundle == hub.bundle))
            continue;
        std::vector<ReportCloudRow> bundle;
        for (ReportCloudRow r : rows)
            if (r.bundle == hub.bundle) {
                r.fixed = r.file == hub.file;
                bundle.push_back(r);
            }
        std::map<std::string, PoseError> within;
        if (poseErrors(bundle, truth, within)) out.insert(within.begin(), within.end());
    }
    for (const auto& [file, e] : all) out.emplace(file, e);
    return out;
}

// The worst distance (at each station) and turn between every reported cloud's pose and its truth relative to
// the fixed cloud; false without a fixed row or with a row the truth does not know.
inline bool worstPoseError(const std::vector<ReportCloudRow>& rows,
                           const std::map<std::string, std::pair<Eigen::Matrix4d, Eigen::Matrix4d>>& truth,
                           double& metres, double& degrees)
{
    metres = degrees = 0;
    std::map<std::string, PoseError> errors;
    if (!poseErrors(rows, truth, errors)) return false;
    for (const auto& [file, e] : errors) {
        std::printf("  %s: %.4f m\n", file.c_str(), e.metres);
        metres = std::max(metres, e.metres);
        degrees = std::max(degrees, e.degrees);
    }
    return true;
}

}  // namespace zelt::test
