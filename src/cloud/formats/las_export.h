#pragma once
// Writing an open cloud to a LAS 1.2 file: streamed through a LasStreamWriter (also for a cloud only partly in
// memory, whose other nodes are read from its octree files with the unsaved edits and its placement applied),
// or in two passes from memory with an optional colour override and shift.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/formats/las_writer_stream.h"
#include "cloud/loaded_octree.h"

namespace zelt {

// Receives one batch: points, count, class bytes or null, colour override (3 bytes a point) or null, normals
// or null. The arrays are valid only during the call.
using CloudBatchSink = std::function<void(const OctPoint*, std::size_t, const std::uint8_t*, const std::uint8_t*,
                                          const OctNormal*)>;
using FractionFn = std::function<void(float)>;

struct StreamedCloudJob {
    std::shared_ptr<const LoadedOctree> cloud;
    // Column-major; takes points as stored in the octree files into the cloud's current frame.
    std::array<double, 16> pose = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    double origin[3] = {0, 0, 0};
    std::shared_ptr<const std::vector<std::uint8_t>> colourOverride;

    bool streamPoints(const CloudBatchSink& sink, std::string* error, const FractionFn& progress,
                      const std::atomic<bool>* cancel) const;
};

// Feeds the writer (open) with the job's batches; the caller finishes the writer.
bool writeCloudToLas(const StreamedCloudJob& job, LasStreamWriter& writer, std::string* error,
                     const FractionFn& progress, const std::atomic<bool>* cancel);

// The whole cloud from memory. colourOverride: 3 bytes a point or null; shift: subtracted from the cloud's
// origin to give the file's offset, or null. Every refusal happens before the file is touched, and the file
// replaces an earlier one only when complete.
bool writeLoadedCloudToLas(const std::filesystem::path& path, const LoadedOctree& cloud, std::string* error,
                           const std::vector<std::uint8_t>* colourOverride, const FractionFn& progress,
                           const double* shift);

// Empty when the cloud is whole in memory; otherwise the sentence that says it is loaded in part.
std::string partialLoadMessage(const LoadedOctree& cloud, const std::string& name);

// Whether the cloud has normals worth a ".normals" sidecar: one per loaded point in memory, or a normals.bin of
// 4 bytes for each of its points in its source.
bool cloudHasNormals(const LoadedOctree& cloud);

}  // namespace zelt
