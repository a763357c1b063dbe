#pragma once
// The "[clouds]" rows of a registration report as the window tests read them back: each cloud's file, whether
// it is the fixed cloud, its pose (rows 0..2 of the 4 x 4) and its origin.
#include <Eigen/Dense>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zelt::test {

struct ReportCloudRow {
    std::string file;
    bool fixed = false;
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

}  // namespace zelt::test
