#pragma once
// The generated scan job as the registration benchmarks open it: its station files written by the generator,
// to be read into loaded clouds without the octree machinery (test::lasLoadedCloud, one node holding every
// point).
#include "cloud/las_loaded_cloud.h"
#include "synth/scan_job_rows.h"
#include "synth/scanjob.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace zelt::bench {

// Writes the job and returns its first `count` station files in the order scans.csv lists them (fewer when the
// job has fewer; none when the generator failed, with its reason on stderr).
inline std::vector<std::filesystem::path> writeJobStations(const std::filesystem::path& folder, const ScanJobParams& params,
                                                           std::size_t count)
{
    std::string error;
    std::vector<std::string> files;
    std::vector<std::filesystem::path> out;
    if (!writeScanJob(folder.string(), params, nullptr, nullptr, &error, &files)) {
        std::fprintf(stderr, "scan job: %s\n", error.c_str());
        return out;
    }
    for (const test::ScanJobRow& row : test::readScanJobRows(folder)) {
        if (out.size() == count) break;
        out.push_back(folder / row.file);
    }
    return out;
}

}  // namespace zelt::bench
