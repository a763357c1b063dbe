#pragma once
// The stations of a generated scan job as its scans.csv lists them, for the tests and benchmarks that open the
// job's files.
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zelt::test {

struct ScanJobRow {
    std::string name, kind;
    int room = -1;
    std::string file;                  // the station's file name in the job's folder
    std::array<double, 3> position{};  // the scanner's true position
    double yawDegrees = 0;             // and its true heading
};

// The rows of FOLDER/scans.csv in their order, the header passed over (none when there is no such file); a row
// of fewer than ten cells is left out.
inline std::vector<ScanJobRow> readScanJobRows(const std::filesystem::path& folder)
{
    std::vector<ScanJobRow> out;
    std::ifstream csv(folder / "scans.csv");
    std::string line;
    std::getline(csv, line);
    while (std::getline(csv, line)) {
        std::vector<std::string> cells;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
        if (cells.size() < 10) continue;
        ScanJobRow r;
        r.name = cells[1];
        r.kind = cells[2];
        r.room = std::stoi(cells[3]);
        r.file = cells[4];
        for (std::size_t a = 0; a < 3; ++a) r.position[a] = std::stod(cells[6 + a]);
        r.yawDegrees = std::stod(cells[9]);
        out.push_back(r);
    }
    return out;
}

}  // namespace zelt::test
