// The block adjustment refuses control points in another frame, naming the distance in the project's unit.
#include "registration/control_block.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(ControlBlock, ControlPointsInAnotherFrameAreRefusedInTheProjectsUnit)
{
    // An unstated unit is worded like metres, while feet get their own round figure. The 5000-unit
    // offset lies beyond both limits: 5000 m against a kilometre, 5000 ft against 1000 ft.
    const struct {
        LengthUnit unit;
        const char* distance;
    } cases[] = {{LengthUnit::unstated, "a kilometre"}, {LengthUnit::metre, "a kilometre"}, {LengthUnit::foot, "1000 ft"}};
    for (const auto& c : cases) {
        std::vector<ControlBlockCloud> clouds(1);
        // With an identity pose the picks already are block coordinates, so the adjustment itself
        // would have to cover the whole offset.
        clouds[0].pose = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        clouds[0].loaded = true;
        // The surveyed values lie 5000 units east of the picks.
        std::vector<ControlObservation> observations;
        // The four picks span an area and differ in height, so the distance is the only thing
        // wrong with them.
        for (const std::array<double, 3>& pick : {std::array<double, 3>{0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {10, 10, 1}}) {
            ControlObservation o;
            o.pick = pick;
            o.surveyed = {pick[0] + 5000, pick[1], pick[2]};
            o.sigmaH = o.sigmaV = 0.02;
            observations.push_back(o);
        }
        // Each observation belongs to its own control point; none is shared between picks.
        std::vector<std::size_t> pointOfObservation{0, 1, 2, 3};
        ControlBlockOptions options;
        options.lengths = {c.unit};
        ControlBlockResult result;
        EXPECT_FALSE(adjustBlockToControlPoints(clouds, {}, observations, pointOfObservation, options, &result));
        // The whole message is compared, so any change of its wording has to be made here too.
        EXPECT_EQ(result.error, std::string("The adjustment would carry the block more than ") + c.distance +
                                    ", which a 32-bit frame cannot hold -- the clouds are in one frame and the control "
                                    "points in another. Give the clouds a Global shift of about that much first (Open "
                                    "> Point cloud > Shift). Nothing was moved.");
    }
}

}  // namespace
}  // namespace zelt
