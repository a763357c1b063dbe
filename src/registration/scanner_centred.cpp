/*
 * Moves both clouds so that each scanner becomes its origin, and converts poses between those
 * frames and the original ones. The conversions use the scanner positions stored with the clouds,
 * and pass poses through unchanged while inactive.
 */
#include "registration/scanner_centred.h"

namespace zelt {

namespace {

RigidPose shiftBy(const std::array<double, 3>& d)
{
    RigidPose p;
    p.t = d;
    return p;
}

std::array<double, 3> negated(const std::array<double, 3>& v) { return {-v[0], -v[1], -v[2]}; }

}  // namespace

RigidPose ScannerCentred::poseInto(const RigidPose& own) const
{
    if (!active) return own;
    // Read from the right: back to the moving cloud's own frame, the pose, then onto the reference
    // scanner. An identity pose with scanners at x = 2 (moving) and x = 5 (reference) becomes a
    // shift of -3.
    return composePoses(shiftBy(negated(referenceScanner)), composePoses(own, shiftBy(movingScanner)));
}

RigidPose ScannerCentred::poseBack(const RigidPose& centred) const
{
    if (!active) return centred;
    return composePoses(shiftBy(referenceScanner), composePoses(centred, shiftBy(negated(movingScanner))));
}

ScannerCentred scannerCentredClouds(const std::vector<float>& reference, const std::vector<float>& moving,
                                    const RegParams& params)
{
    ScannerCentred out;
    if (!params.hasReferenceStation || !params.hasMovingStation) return out;
    out.active = true;
    out.referenceScanner = params.referenceStation;
    out.movingScanner = params.movingStation;
    transformXyz(reference, shiftBy(negated(out.referenceScanner)), out.reference);
    transformXyz(moving, shiftBy(negated(out.movingScanner)), out.moving);
    return out;
}

}  // namespace zelt
