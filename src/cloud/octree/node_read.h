#pragma once
// Reads the points, classes and normals of a list of octree nodes straight into destination arrays, on
// several threads, and the two front ends built on it: one chunk of nodes into a LoadedOctree, and a reader
// that streams any node list to a sink in bounded batches.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cloud/loaded_octree.h"
#include "cloud/octree/octree_source.h"

namespace zelt {

struct EditJournal;

// Reads node i of `nodes` to entry `loaded[i].first` of the arrays (classes and normals may be null: then
// those files are not read). `progress` gets the fraction of bytes done (every 2 ms while worker threads
// run). Returns false when any range could not be read, with the kind of the first such file in
// `failedKind` (may be null); the other ranges are still read.
bool readNodesParallel(const OctreeSource& source, const std::vector<const OctNode*>& nodes,
                       const std::vector<LoadedNode>& loaded, OctPoint* points, std::uint8_t* classes,
                       OctNormal* normals, const std::function<void(float)>& progress,
                       OctreeFileKind* failedKind = nullptr);

// The loaded-node records of `nodes` in order, with running `first` (32-bit; the caller keeps the total
// below 2^32).
std::vector<LoadedNode> loadedNodesFor(const std::vector<const OctNode*>& nodes);

// The source's name in messages: the cloud's name in the pack with " (in the project)", or the folder.
std::string octreeSourceName(const OctreeSource& source);

// Fills `out` with exactly these nodes (points, classes, normals when the cloud has them), applies the
// journal, and sets spacing and bounds. False with a sentence in `error` (may be null) when a range cannot
// be read.
bool loadNodeChunk(const std::shared_ptr<OctreeSource>& source, const std::vector<const OctNode*>& nodes,
                   int gridResolution, LoadedOctree* out, std::string* error, const EditJournal* journal);

using NodePointsSink = std::function<void(std::uint64_t nodeIndex, const OctPoint* points, std::uint64_t count)>;
using NodePointsReader = std::function<bool(const std::vector<const OctNode*>& nodes, const NodePointsSink& sink)>;

// Streams the points of a node list to a sink, about 4,000,000 points a batch (a bigger node alone).
NodePointsReader nodePointsReader(std::shared_ptr<OctreeSource> source, int gridResolution,
                                  std::shared_ptr<const EditJournal> journal);

}  // namespace zelt
