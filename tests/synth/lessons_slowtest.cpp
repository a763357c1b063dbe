#include "synth/lessons.h"

#include "synth/las_check.h"

namespace zelt {
namespace {

// A lesson's engine depends only on its row and the seed: generated alone it gives the full run's files.
TEST(LessonsFull, ALessonAloneMatchesTheFullRun)
{
    test::TempDir all, one;
    std::string summary;
    ASSERT_TRUE(writeTutorialLessons(all.path().string(), LessonOptions{}, nullptr, &summary, nullptr));
    EXPECT_NE(summary.find("24 lesson(s), "), std::string::npos) << summary;
    LessonOptions five;
    five.lesson = 5;
    ASSERT_TRUE(writeTutorialLessons(one.path().string(), five, nullptr, nullptr, nullptr));
    for (const char* f : {"06_section_plane_dam.las", "06_section_plane_dam_clean.las", "manifest.csv"})
        EXPECT_EQ(test::fileBytes(all / f), test::fileBytes(one / f)) << f;
    for (int i = 0; i < lessonCount(); ++i)
        test::expectReadersAgree((all / (std::string(lessonName(i)) + ".las")).string());
}

}  // namespace
}  // namespace zelt
