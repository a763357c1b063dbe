#pragma once
// The colouring settings of the panels: the normal colouring, the height ramp, the measures (density, normal
// confidence, geometric features) with the features' distances, and the surface-group detection. Set by the
// panels and the project, read by the jobs that colour the points, and published to the VR session every frame.
#include <array>

namespace zelt {

struct PointColouring {
    struct NormalColouring {
        float radius = 0, hue = 0, saturation = 1.0f, value = 1.0f;
        bool flatWhite = true, secondSwitch = true;
    } normalColouring;
    struct HeightRamp {
        double low = 0, high = 0;
        int ramp = 0;
    } heightRamp;
    struct MeasureColouring {
        int neighbours = 10, ramp = -1;
        bool reversed = false;
    };
    std::array<MeasureColouring, 3> measureColouring{};  // density, normal confidence, geometric features
    float featureNear = 1.5f, featureFar = 20.0f;
    struct SurfaceGroupSettings {
        float minConfidence = 0.5f, angleTolerance = 10.0f, smallestGroupPercent = 1.0f, planeDistance = 0.05f;
        float fitKeepPercent = 98.0f, quadMargin = 0.05f, imageBand = 0.03f, imagePixel = 0.01f, voxel = 0.1f;
        int smallestPatch = 100;  // kept within 10 .. 1,000,000
        float normalSpread = 0.1f;
    } surfaceGroups;
};

}  // namespace zelt
