/*
 * Maps a scalar to an RGB colour in one stateless function. The input is clamped first, the type
 * then picks a fitted polynomial, a linear formula or custom stops, and a single clamp at the end
 * bounds every channel, so the branches are free to overshoot 0..1.
 */
#include "render/colour_ramp.h"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

namespace zelt {

glm::vec3 colourRamp(int type, float t, const std::array<glm::vec4, 6>& stops)
{
    t = std::clamp(t, 0.0f, 1.0f);
    glm::vec3 c;
    // Evaluates by Horner's scheme from the sixth power down to the constant: row i holds the
    // coefficients of t to the power i, one column per channel.
    auto poly = [t](const float (*k)[3]) {
        glm::vec3 v(k[6][0], k[6][1], k[6][2]);
        for (int i = 5; i >= 0; --i) v = v * t + glm::vec3(k[i][0], k[i][1], k[i][2]);
        return v;
    };
    static const float turbo[7][3] = {{0.11408901f, 0.06288341f, 0.22483372f},
                                      {6.71641950f, 3.18228675f, 7.57158159f},
                                      {-66.09402360f, -4.92798270f, -10.09439368f},
                                      {228.76607915f, 25.04986700f, -91.54105330f},
                                      {-334.83515658f, -69.31749713f, 288.58588506f},
                                      {218.76372184f, 67.52150568f, -305.20457722f},
                                      {-52.88903478f, -21.54527365f, 110.51746477f}};
    static const float viridis[7][3] = {{0.27772733f, 0.00540734f, 0.33409981f},
                                        {0.10509304f, 1.40461353f, 1.38459016f},
                                        {-0.33086183f, 0.21484756f, 0.09509516f},
                                        {-4.63423050f, -5.79910097f, -19.33244096f},
                                        {6.22826994f, 14.17993337f, 56.69055260f},
                                        {4.77638500f, -13.74514538f, -65.35303263f},
                                        {-5.43545586f, 4.64585261f, 26.31243525f}};
    switch (type) {
    case 1: c = poly(turbo); break;
    case 2: c = poly(viridis); break;
    case 3: c = glm::vec3(t); break;
    // The channels fill one after another, each over a third of the range: t = 0.5 gives (1.5,
    // 0.5, -0.5), clamped below to (1, 0.5, 0).
    case 4: c = glm::vec3(3 * t, 3 * t - 1, 3 * t - 2); break;
    default:
        if (type >= 5) {
            // Each stop carries its colour in rgb and its position in w, positions ascending. A
            // later segment that starts below t overwrites the earlier result: with positions 0,
            // 0.5, 1, 1, 1, 1 and t = 0.75 the second segment wins with s = 0.5. Segments of no
            // length are skipped, which also avoids dividing by zero.
            c = glm::vec3(stops[0]);
            for (int k = 0; k < 5; ++k) {
                const float p0 = stops[std::size_t(k)].w, p1 = stops[std::size_t(k) + 1].w;
                if (p0 < p1 && t > p0) {
                    const float s = std::clamp((t - p0) / (p1 - p0), 0.0f, 1.0f);
                    c = glm::mix(glm::vec3(stops[std::size_t(k)]), glm::vec3(stops[std::size_t(k) + 1]), s);
                }
            }
        } else {
            // Negative types land here too. Blue peaks at t = 0.25, green at 0.5 and red at 0.75.
            c = glm::vec3(1.5f - std::fabs(4 * t - 3), 1.5f - std::fabs(4 * t - 2), 1.5f - std::fabs(4 * t - 1));
        }
    }
    return glm::clamp(c, glm::vec3(0.0f), glm::vec3(1.0f));
}

}  // namespace zelt
