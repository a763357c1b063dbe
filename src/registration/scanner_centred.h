#pragma once
// The pair pipeline reads what each scanner saw around its cloud's origin (its free-space spheres, the normals'
// viewpoint). Clouds in a shared frame have their scanners elsewhere, so the pipeline would run without its
// free-space test and take a look-alike pose turned half round for the truth. When both scanners are known the
// clouds are moved to stand on them for the run, and the poses are carried between the two frames.
#include <array>
#include <vector>

#include "registration/reg_records.h"

namespace zelt {

struct ScannerCentred {
    bool active = false;  // both scanners known: the clouds below stand on them
    std::vector<float> reference, moving;
    std::array<double, 3> referenceScanner{0, 0, 0}, movingScanner{0, 0, 0};

    // A pose of the clouds' own frames (moving into reference) in the centred frames, and back.
    RigidPose poseInto(const RigidPose& own) const;
    RigidPose poseBack(const RigidPose& centred) const;
};

// The clouds moved onto their scanners (the stations of the params, in the clouds' own coordinates) when both
// are known; otherwise inactive, with nothing copied.
ScannerCentred scannerCentredClouds(const std::vector<float>& reference, const std::vector<float>& moving,
                                    const RegParams& params);

}  // namespace zelt
