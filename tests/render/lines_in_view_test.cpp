// The pieces a frame hands to the GPU: many of them, cut in runs on the pool, are the ones cutting them a few at
// a time keeps, in the same order, appended after what the list held.
#include "render/lines_in_view.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace zelt {
namespace {

TEST(LinesInView, ManyPiecesCutInRunsAreThoseCutAFewAtATime)
{
    // 400,000 pieces over a square three times the view's width, a few with an end that is not a number.
    std::vector<OctPoint> pieces;
    const auto vertex = [](float x, float y, float z) {
        OctPoint v{};
        v.x = x, v.y = y, v.z = z;
        return v;
    };
    for (int i = 0; i < 400000; ++i) {
        const float x = float(i % 1000) * 0.03f - 15.0f, y = float(i / 1000) * 0.075f - 15.0f;
        pieces.push_back(vertex(x, y, 0.0f));
        pieces.push_back(i % 9973 == 0 ? vertex(std::numeric_limits<float>::quiet_NaN(), y, 0.0f)
                                       : vertex(x + 0.02f, y + 0.01f * float(i % 5), 0.5f));
    }
    const glm::mat4 clip = glm::perspective(0.8f, 1.5f, 0.1f, 100.0f) *
                           glm::lookAt(glm::vec3(0.0f, -2.0f, 12.0f), glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    std::vector<OctPoint> oneGo{vertex(7.0f, 7.0f, 7.0f)}, fewAtATime = oneGo;
    appendPiecesInView(pieces, clip, 640, 480, oneGo);
    for (std::size_t from = 0; from < pieces.size(); from += 2000) {
        const std::vector<OctPoint> few(pieces.begin() + std::ptrdiff_t(from), pieces.begin() + std::ptrdiff_t(from + 2000));
        appendPiecesInView(few, clip, 640, 480, fewAtATime);
    }
    ASSERT_GT(fewAtATime.size(), pieces.size() / 20) << "some pieces lie in the view";
    ASSERT_LT(fewAtATime.size(), pieces.size() / 2) << "most lie beyond it";
    ASSERT_EQ(oneGo.size(), fewAtATime.size());
    EXPECT_EQ(0, std::memcmp(oneGo.data(), fewAtATime.data(), oneGo.size() * sizeof(OctPoint)));
}

}  // namespace
}  // namespace zelt
