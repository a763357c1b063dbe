#pragma once
// LasStreamWriter: a LAS 1.2 file fed in batches of octree points (relative to an origin), for the cloud exports
// and the jobs that write new clouds. The file is written under a temporary name and only replaces the target
// when finish succeeds; a writer destroyed before that leaves any earlier file at the target as it was.
#include <cstdint>
#include <filesystem>
#include <string>

#include "cloud/coordinate_system.h"
#include "cloud/formats/las_writer.h"
#include "cloud/octree/octree_format.h"

namespace zelt {

class LasStreamWriter {
public:
    LasStreamWriter();
    ~LasStreamWriter();
    LasStreamWriter(const LasStreamWriter&) = delete;
    LasStreamWriter& operator=(const LasStreamWriter&) = delete;

    bool open(const std::filesystem::path& path, const double offset[3], bool withNormals, std::string* error);
    // points are relative to origin; classes (n bytes), rgb (3n bytes) and normals (n) may be null.
    void addPoints(const OctPoint* points, std::size_t n, const double origin[3], const std::uint8_t* classes,
                   const std::uint8_t* rgb, const OctNormal* normals);
    // Records go out in blocks of 65,536 anyway; kept for callers that want the buffers written now.
    void flush() {}
    // Finishing writes the system's ".prj" beside the file; clouds of different systems give none.
    void stateSystem(const CoordinateSystem& system);
    bool finish(std::string* error);

    bool isOpen() const { return sink_.isOpen(); }
    std::uint64_t count() const { return sink_.count(); }

private:
    LasFileSink sink_;
    double offset_[3] = {0, 0, 0};
    std::filesystem::path path_;
    CoordinateSystem system_;
    bool systemStated_ = false;
};

}  // namespace zelt
