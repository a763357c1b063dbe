#pragma once
// One open cloud of the App's cloud list: the cloud in memory joined with what the program knows about it
// (where it came from, its name and id, its Transform and pose, pivots, layer, point style and global shift).
// A plain copyable record; the list owns its slots by value.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cloud/cloud_pose.h"
#include "cloud/loaded_octree.h"

namespace zelt {

struct NamedPivot {
    std::string name;
    double x = 0, y = 0, z = 0;
};

struct PointName {
    double x = 0, y = 0, z = 0;
    std::string name;
};

// The point style of a cloud, moved as one block between a slot and the 3D view's live settings.
struct CloudPointStyle {
    bool visible = true;
    float pointSize = 2.5f;
    bool biggerWhenClose = false;
    float baseDistance = 8.0f;
    bool roundPoints = true;
    float pointOpacity = 1.0f;
    std::int32_t mixingMode = 1;  // 0 Normal, 1 Glow, 2 Screen, 3 Lighten, 4 Darken, 5 Multiply
    float glowAmount = 0.5f;
    bool intensityColor = false;
    std::int32_t intensityRamp = 0;
};

struct CloudDisplay;
// The current cloud's look lives in the 3D view's settings: these move its size, distance, shape, opacity and
// mixing between a style and the view (the eye and the intensity ramp are each caller's own choice).
void readViewLook(CloudPointStyle& style, const CloudDisplay& display);
void writeViewLook(CloudDisplay& display, const CloudPointStyle& style);

struct CloudSlot {
    std::shared_ptr<LoadedOctree> octree;
    std::string sourcePath;
    std::string name;
    bool nameSet = false;
    std::uint64_t id = 0;  // unique while the program runs; links, undo steps and selections refer to it
    double position[3] = {0, 0, 0};
    double rotation[3] = {0, 0, 0};
    double scale = 1.0;
    bool locked = true;
    double pivot[3] = {0, 0, 0};
    bool pivotAtScanner = false;
    double scanTime = std::numeric_limits<double>::quiet_NaN();
    std::string scanTimeText;
    bool bundleLinked = false;
    PoseMatrix pose = kIdentityPose;
    std::vector<std::uint8_t> savedColours;
    bool coloursReplaced = false;
    CloudPointStyle style;
    std::int32_t layer = -1;
    double shift[3] = {0, 0, 0};
    std::vector<NamedPivot> pivots;
    std::int32_t activePivot = -1;
    std::vector<PointName> pointNames;
    std::string octreeFolder;

    // The named pivot at activePivot when that index is valid, else the own pivot; local coordinates.
    std::array<double, 3> activePivotPosition() const
    {
        if (activePivot >= 0 && std::size_t(activePivot) < pivots.size()) {
            const NamedPivot& p = pivots[std::size_t(activePivot)];
            return {p.x, p.y, p.z};
        }
        return {pivot[0], pivot[1], pivot[2]};
    }

    CloudTransform transform() const;
    // Sets position, rotation and scale from a pose about the active pivot. A pose holding a value that is
    // not a finite number is refused with a sentence and changes nothing.
    bool setPoseMatrix(const PoseMatrix& newPose, std::string* error = nullptr);
};

// What a 3D view needs to draw one cloud of the list.
struct DrawnCloud {
    std::shared_ptr<LoadedOctree> octree;
    std::uint64_t id = 0;
    PoseMatrix pose = kIdentityPose;
    CloudPointStyle style;
    bool selected = false;
};

}  // namespace zelt
