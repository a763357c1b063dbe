/*
 * Checks colourRamp against known colours for its built-in types, including out-of-range input,
 * and against custom stops whose blends are easy to work out by hand.
 */
#include "render/colour_ramp.h"

#include <gtest/gtest.h>

namespace zelt {
namespace {

struct RampCase {
    int type;
    float t;
    glm::vec3 colour;
};

TEST(ColourRamp, KnownColoursOfEachRamp)
{
    const RampCase cases[] = {
        {0, 0.5f, {0.5f, 1.0f, 0.5f}},   // jet: green 1.5 clamped to 1
        {0, -3.0f, {0.0f, 0.0f, 0.5f}},  // t clamped to 0
        {0, 1.0f, {0.5f, 0.0f, 0.0f}},
        {-2, 0.5f, {0.5f, 1.0f, 0.5f}},  // an unknown type is jet
        {3, 0.25f, {0.25f, 0.25f, 0.25f}},
        {4, 0.5f, {1.0f, 0.5f, 0.0f}},
        {1, 0.0f, {0.11408901f, 0.06288341f, 0.22483372f}},
        {2, 0.0f, {0.27772733f, 0.00540734f, 0.33409981f}},
    };
    for (const RampCase& c : cases) {
        const glm::vec3 got = colourRamp(c.type, c.t);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], c.colour[k], 1e-5f) << "type " << c.type << " t " << c.t;
    }
}

TEST(ColourRamp, CustomStopsInterpolateAndOneSharedPositionGivesTheFirstStop)
{
    // Each stop is a colour with its position in w. At 0.25, halfway from black at 0 to red at
    // 0.5, red is 0.5. The spare slots repeat the last stop.
    const std::array<glm::vec4, 6> stops = {glm::vec4(0, 0, 0, 0), glm::vec4(1, 0, 0, 0.5f), glm::vec4(1, 1, 1, 1),
                                            glm::vec4(1, 1, 1, 1), glm::vec4(1, 1, 1, 1), glm::vec4(1, 1, 1, 1)};
    EXPECT_NEAR(colourRamp(5, 0.25f, stops).r, 0.5f, 1e-5f);
    EXPECT_NEAR(colourRamp(5, 0.75f, stops).g, 0.5f, 1e-5f);
    std::array<glm::vec4, 6> same;
    same.fill(glm::vec4(0.2f, 0.4f, 0.6f, 0.3f));
    // Differs only in colour, so a blue of 1 would reveal the wrong stop. With all positions at
    // 0.3 there is no width to interpolate over.
    same[2] = glm::vec4(1, 1, 1, 0.3f);
    for (float t : {0.0f, 0.3f, 0.9f}) EXPECT_NEAR(colourRamp(5, t, same).b, 0.6f, 1e-5f);
}

}  // namespace
}  // namespace zelt
