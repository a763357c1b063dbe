#pragma once
// The look the streaming threads give a cloud's streamed points before they are uploaded: the transform from
// the octree files into the coordinates of the cloud's loaded points, its crops, class colours and hidden classes, height colours and
// its edit journal. A look is immutable once published; a change of any input makes a new look.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "cloud/edit_journal.h"
#include "cloud/octree/octree_format.h"

namespace zelt {

struct StreamCrop {
    std::array<float, 16> clip{};    // column-major: octree-file coordinates to the crop's clip space
    float viewWidth = 0, viewHeight = 0;
    std::uint8_t hideInside = 1;     // 1 hides what lies inside the outline, 0 what lies outside
    std::vector<std::array<float, 2>> outline;  // view pixels
    float bounds[4] = {0, 0, 0, 0};  // min x, min y, max x, max y of the outline
};

struct StreamLook {
    std::array<double, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // column-major
    std::vector<StreamCrop> crops;
    bool classColours = false;
    float blend = 1.0f;
    std::array<std::uint8_t, 256 * 3> classColourTable{};
    std::array<std::uint8_t, 256> hiddenClasses{};
    bool heightColours = false;
    double heightBase = 0;
    double heightScale = 0;
    std::array<std::uint8_t, 256 * 3> heightRamp{};
    std::shared_ptr<const EditJournal> journal;

    bool hidesAnyClass() const;
    // Whether the points' classes are needed (class colours or hidden classes).
    bool needsClasses() const { return classColours || hidesAnyClass(); }
};

// A crop as streaming uses it: bounds from the outline. False (the crop is ignored) for an outline of fewer
// than three vertices or a view size that is not positive.
bool makeStreamCrop(StreamCrop& crop);

// A hash of every input of a look: equal signatures keep the streamed nodes, any change restreams them.
std::uint64_t lookSignature(const StreamLook& look);

// Even-odd test of a point against a closed outline.
bool insideCropPolygon(const std::vector<std::array<float, 2>>& outline, float px, float py);

// Gives `count` points read from the octree files (with their classes, or null) the look: the journal, crops
// and hidden classes hide points (NaN coordinates), class colours blend, the transform moves them, height
// colours colour them. `firstFileIndex` is the file index of the first point (for the journal).
void applyStreamLook(const StreamLook& look, std::uint64_t firstFileIndex, OctPoint* points, std::uint8_t* classes,
                     std::uint64_t count);

}  // namespace zelt
