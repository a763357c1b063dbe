/*
 * Counts open slots by asking each handle; no tally is kept.
 */
#include "cloud/octree/octree_reader.h"

namespace zelt {

int OctreeReader::openHandles() const
{
    int n = 0;
    for (const auto& h : handles_) n += h.isOpen() ? 1 : 0;
    return n;
}

}  // namespace zelt
