/*
 * Checks the tutorial lessons at two levels. The first tests run a lesson's generator directly in
 * memory and compare its dirty cloud with its clean one, by order, count and class. The later ones
 * go through writeTutorialLessons and look at the files, manifest, progress reports, cancelling
 * and errors it produces. Both generator loops seed a fresh engine from the lesson index, so no
 * scene depends on which lessons ran before it.
 */
#include "synth/lessons.h"

#include "synth/las_check.h"

#include <algorithm>
#include <set>

namespace zelt {
namespace {

// Exact comparison of doubles or floats is intended: matching points must carry identical
// coordinates, while their classes may differ.
bool samePosition(const Pt& a, const Pt& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// How each lesson's two clouds relate, checked for all 24 scenes.
TEST(Lessons, DirtyAndCleanCloudsRelateAsTheLessonTeaches)
{
    for (int i = 0; i < lessonCount(); ++i) {
        const LessonRow& row = lessonRow(i);
        SCOPED_TRACE(row.name);
        // Lesson 5, for example, gets seed 4205; dirtyOf uses the same formula and so sees the
        // same scenes.
        LessonRng rng(std::uint32_t(i + 100 * 42));
        PtList dirty, clean;
        row.generator(rng, dirty, clean);
        ASSERT_FALSE(clean.empty());
        const std::string name = row.name;
        const std::string after = row.afterKind;
        if (name == "c02_hide_and_seek") {
            for (const Pt& p : clean) EXPECT_TRUE(p.cls == 2 || p.cls == 6);
            EXPECT_LT(clean.size(), dirty.size());
        } else if (i < 12 && after == "isolated") {
            // The answer is the slab the learner isolates, in the dirty cloud's order.
            std::size_t k = 0;
            // Walks the dirty cloud once and advances k only on a match, so k reaches the end only
            // if the clean points occur in the same order. With dirty A B C D and clean B D, k
            // becomes 1 at B and 2 at D.
            for (const Pt& p : dirty)
                if (k < clean.size() && samePosition(p, clean[k])) ++k;
            EXPECT_EQ(k, clean.size());
        } else if (after == "removed" || name == "c07_noise_to_class7") {
            // Here the clean cloud is the leading part of the dirty one, and the surplus points
            // follow it.
            ASSERT_GT(dirty.size(), clean.size());
            for (std::size_t k = 0; k < clean.size(); ++k) ASSERT_TRUE(samePosition(dirty[k], clean[k])) << k;
        } else {
            // No point is added, dropped or moved, so the two clouds can differ only in attributes
            // such as the class.
            ASSERT_EQ(dirty.size(), clean.size());
            for (std::size_t k = 0; k < clean.size(); ++k) ASSERT_TRUE(samePosition(dirty[k], clean[k])) << k;
        }
    }
}

// Indices count from 0: the numbered lessons take 0 to 11 and the c lessons 12 to 23, so c03 is 14
// and c12 is 23. The clean cloud is handed over only when a pointer is given.
PtList dirtyOf(int lesson, PtList* clean = nullptr)
{
    LessonRng rng(std::uint32_t(lesson + 100 * 42));
    PtList d, c;
    lessonRow(lesson).generator(rng, d, c);
    if (clean) *clean = std::move(c);
    return d;
}

TEST(Lessons, CountsOfTheSteppedLoops)
{
    PtList clean;
    PtList dirty = dirtyOf(0, &clean);
    EXPECT_EQ(dirty.size() - clean.size(), 46000u);
    // The range starts at clean.size(), so only the 46,000 surplus points are tested; none may lie
    // inside the 15 by 15 square round the origin.
    EXPECT_TRUE(std::none_of(dirty.begin() + clean.size(), dirty.end(),
                             [](const Pt& p) { return std::fabs(p.x) < 7.5 && std::fabs(p.y) < 7.5; }));
    // gen10: two strands of 15,708 steps; genC09: 6 wire spans of 910 points; genC10: two rails of 5,000 points.
    dirtyOf(9, &clean);
    EXPECT_EQ(clean.size(), 2u * 15708u);
    dirty = dirtyOf(20, &clean);
    EXPECT_EQ(std::count_if(clean.begin(), clean.end(), [](const Pt& p) { return p.cls == 14; }), 5460);
    dirty = dirtyOf(21, &clean);
    long rails = 0;
    // Accepts class 10 points within 5 cm of a height 0.18 above the wavy ground, which at x = 0
    // means z between 0.13 and 0.23. The check below is a lower bound because other points of that
    // class may fall in the band.
    for (const Pt& p : clean) rails += p.cls == 10 && std::fabs(p.z - 0.03 * std::sin(0.06 * p.x) - 0.18) < 0.05;
    EXPECT_GE(rails, 10000);
}

TEST(Lessons, ClassificationLessonsStartFromTheWrongClasses)
{
    // Gives the distinct classes only, so the comparisons below say which classes occur, not how
    // often.
    auto classes = [](const PtList& pts) {
        std::set<int> s;
        for (const Pt& p : pts) s.insert(p.cls);
        return s;
    };
    PtList clean;
    PtList dirty = dirtyOf(14, &clean);  // c03
    EXPECT_EQ(classes(dirty), (std::set<int>{1}));
    EXPECT_EQ(classes(clean), (std::set<int>{2, 6}));
    dirty = dirtyOf(16, &clean);  // c05
    EXPECT_EQ(classes(dirty), (std::set<int>{2, 5}));
    dirty = dirtyOf(23, &clean);  // c12
    EXPECT_EQ(classes(dirty).count(7), 0u);
    dirty = dirtyOf(22, &clean);  // c11: deleting classes 5 and 7 leaves the answer
    EXPECT_EQ(std::count_if(dirty.begin(), dirty.end(), [](const Pt& p) { return p.cls == 5 || p.cls == 7; }),
              long(dirty.size() - clean.size()));
}

TEST(Lessons, NamesAndManifest)
{
    EXPECT_EQ(lessonCount(), 24);
    // An index outside the table gives an empty string, not null, at both ends.
    EXPECT_STREQ(lessonName(-1), "");
    EXPECT_STREQ(lessonName(24), "");
    EXPECT_STREQ(lessonName(0), "01_crop_box_shapes");
    test::TempDir dir;
    LessonOptions opt;
    opt.lesson = 99;  // matches no row: only the manifest
    std::vector<std::pair<float, std::string>> reports;
    SynthProgress progress{nullptr, [&](float f, const std::string& t) { reports.push_back({f, t}); }};
    std::string summary;
    ASSERT_TRUE(writeTutorialLessons(dir.path().string(), opt, &progress, &summary, nullptr));
    EXPECT_EQ(summary, "0 lesson(s), 0.0M points -> " + dir.path().string());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, "Done");
    const std::string manifest = test::fileBytes(dir / "manifest.csv");
    // One header line and 24 rows: the manifest lists every lesson even when none was generated.
    EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), 25);
    EXPECT_NE(manifest.find("\n01_crop_box_shapes,CROP,oblique,01_crop_box_shapes.las,01_crop_box_shapes_clean.las,"
                            "-15,-15,-0.5,15,15,10,removed\n"),
              std::string::npos);
    EXPECT_NE(manifest.find(",-7,-7,-0.5,7,7,16.5,removed\n"), std::string::npos);
}

TEST(Lessons, OneLessonIsReproducibleAndReadable)
{
    test::TempDir a, b;
    LessonOptions opt;
    opt.lesson = 5;
    std::vector<std::pair<float, std::string>> reports;
    SynthProgress progress{nullptr, [&](float f, const std::string& t) { reports.push_back({f, t}); }};
    std::string summary;
    ASSERT_TRUE(writeTutorialLessons(a.path().string(), opt, &progress, &summary, nullptr));
    ASSERT_TRUE(writeTutorialLessons(b.path().string(), opt, nullptr, nullptr, nullptr));
    ASSERT_EQ(reports.size(), 2u);
    // The fraction is the lesson's index over all 24, about 0.208, even though only one lesson
    // runs; the final report then jumps to 1.
    EXPECT_FLOAT_EQ(reports[0].first, 5.0f / 24);
    EXPECT_EQ(reports[0].second, "Generating 06_section_plane_dam");
    EXPECT_EQ(reports[1].first, 1.0f);
    EXPECT_EQ(summary.rfind("06_section_plane_dam", 0), 0u) << summary;
    for (const char* f : {"06_section_plane_dam.las", "06_section_plane_dam_clean.las"})
        EXPECT_EQ(test::fileBytes(a / f), test::fileBytes(b / f)) << f;
    const auto pts = test::expectReadersAgree((a / "06_section_plane_dam_clean.las").string());
    // Distance to the plane y + 0.75 z = 15.25. Dividing by 1.25, the length of (1, 0.75), turns
    // the difference into metres: y = 10.5, z = 7 gives 0.5 / 1.25 = 0.4, inside the 0.45 slab.
    // The extra millimetre allows for coordinate rounding.
    for (const auto& p : pts) EXPECT_LE(std::fabs(p.y + 0.75 * p.z - 15.25) / 1.25, 0.45 + 1e-3);
}

TEST(Lessons, CancelStopsBeforeTheNextLesson)
{
    test::TempDir dir;
    std::atomic<bool> cancel{false};
    SynthProgress progress{&cancel, [&](float, const std::string& t) {
                               // Raised while the second lesson is being announced. That lesson
                               // still finishes, as its clean file shows, and the third is never
                               // begun.
                               if (t == "Generating 02_crop_box_site") cancel = true;
                           }};
    std::string error;
    EXPECT_FALSE(writeTutorialLessons(dir.path().string(), LessonOptions{}, &progress, nullptr, &error));
    EXPECT_EQ(error, "cancelled");
    EXPECT_TRUE(std::filesystem::exists(dir / "02_crop_box_site_clean.las"));
    EXPECT_FALSE(std::filesystem::exists(dir / "03_crop_poly_building.las"));
}

TEST(Lessons, FolderThatCannotBeMade)
{
    test::TempDir dir;
    { std::ofstream(dir / "file") << "x"; }
    // The parent is a regular file, so creating a folder below it fails whatever the user's
    // permissions.
    const std::string folder = (dir / "file" / "sub").string();
    std::string error;
    EXPECT_FALSE(writeTutorialLessons(folder, LessonOptions{}, nullptr, nullptr, &error));
    EXPECT_EQ(error.rfind("cannot create " + folder + ": ", 0), 0u) << error;
}

}  // namespace
}  // namespace zelt
