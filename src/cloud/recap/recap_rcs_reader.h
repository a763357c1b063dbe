#pragma once
// Reading one RCS scan: openRcs checks the header, the section table and the leaf records; readPoints decodes
// every point, places it by the header's scale, rotation and translation and hands it to the conversion's LAS
// sink. Messages that come back to the user name the file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "cloud/formats/las_writer.h"

namespace zelt::recap {

// The LAS output of one conversion, shared by all its scans: the first decoded point fixes the offset (floored
// to the millimetre) for every later scan.
struct LasSink {
    LasFileSink& file;
    std::string stop;  // why the sink refused a point (empty while it takes them)
};

struct RcsScan {
    std::filesystem::path path;
    double translation[3] = {0, 0, 0};
    double rotation[3] = {0, 0, 0};
    double scale[3] = {1, 1, 1};
    std::uint32_t declaredPoints = 0;
    std::uint64_t totalPoints = 0;
    bool hasColour = false;
    bool ok = false;
    std::string error;
    std::uint64_t nodeTableOffset = 0, leafCount = 0;
    std::uint64_t payloadOffset = 0, payloadEnd = 0;

    // Appends every point of an opened, usable scan; progress gets the points decoded so far in this scan.
    bool readPoints(LasSink& sink, std::string* err, const std::function<void(std::uint64_t)>& progress) const;
};

// False: the file is refused outright (err says why). True: the header is accepted; the scan's ok says whether
// it can be decoded and its error why not.
bool openRcs(const std::filesystem::path& path, RcsScan& scan, std::string* err);

}  // namespace zelt::recap
