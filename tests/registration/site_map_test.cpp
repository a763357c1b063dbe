// The site map's picture: on a generated site of 400 stations the labels that are shown overlap nowhere, each
// sits beside its own station and the fixed station's comes first; the arrow on +Y reads "north" only where the
// project states a coordinate system.
#include "registration/site_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace zelt {
namespace {

// A site of 20 x 20 stations about 12 m by 8 m apart, jittered, the first fixed and every 25th suspect and 40th
// not connected with a reason as long as the run's are.
SiteMapInput generatedSite(bool statesSystem)
{
    SiteMapInput in;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-3, 3);
    for (int i = 0; i < 400; ++i) {
        SiteStation s;
        char name[32];
        std::snprintf(name, sizeof name, "scan_%03d", i);
        s.name = name;
        s.at = {12.0 * (i % 20) + jitter(rng), 8.0 * (i / 20) + jitter(rng)};
        if (i == 0) s.mark = StationMark::fixed;
        if (i % 25 == 7) {
            s.mark = StationMark::suspect;
            s.reason = "the pairs pin it to 2.2 cm / 0.03 deg only, 64 m from the fixed cloud";
        }
        if (i % 40 == 13) {
            s.mark = StationMark::notConnected;
            s.reason = "No pair joins it to the fixed cloud.";
        }
        in.stations.push_back(s);
        if (i % 20 != 0) in.links.push_back({std::size_t(i - 1), std::size_t(i), 0.001 * (i % 7)});
    }
    in.statesSystem = statesSystem;
    return in;
}

TEST(SiteMap, OnAFourHundredStationSiteNoTwoLabelsOverlapAndEachSitsBesideItsStation)
{
    const SiteMapInput site = generatedSite(false);
    const SiteMapPicture pic = siteMapPicture(site, 900, 700, svgTextSize);
    ASSERT_EQ(pic.stations.size(), 400u);
    std::vector<MapBox> boxes;
    for (const MapStation& s : pic.stations) {
        if (s.label < 0) continue;
        const MapText& t = pic.labels[std::size_t(s.label)];
        EXPECT_EQ(t.text, stationLabel(site.stations[s.station]));
        const auto size = svgTextSize(t.text);
        const MapBox box{t.x, t.y, t.x + size[0], t.y + size[1]};
        EXPECT_TRUE(box.x0 >= 0 && box.y0 >= 0 && box.x1 <= pic.width && box.y1 <= pic.height) << t.text;
        // Beside its own station: the box's nearest point within a few pixels of the dot.
        const float dx = std::max({box.x0 - s.dot.x, 0.0f, s.dot.x - box.x1});
        const float dy = std::max({box.y0 - s.dot.y, 0.0f, s.dot.y - box.y1});
        EXPECT_LE(std::hypot(dx, dy), 8.0f) << t.text;
        boxes.push_back(box);
    }
    std::printf("%zu of 400 labels shown\n", boxes.size());
    EXPECT_GT(boxes.size(), 40u);
    EXPECT_LT(boxes.size(), 400u) << "a site this dense has labels left to the hover";
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
            ASSERT_FALSE(boxes[i].overlaps(boxes[j])) << "labels " << i << " and " << j << " overlap";
    EXPECT_EQ(site.stations[pic.stations[0].station].mark, StationMark::fixed);
    EXPECT_GE(pic.stations[0].label, 0) << "the fixed station's label is placed first";
}

TEST(SiteMap, TheArrowOnPlusYReadsNorthOnlyWhereTheProjectStatesASystem)
{
    struct Case {
        bool statesSystem;
        const char* word;
    };
    for (const Case c : {Case{false, "Y"}, Case{true, "north"}}) {
        const SiteMapInput site = generatedSite(c.statesSystem);
        const std::string svg = siteMapSvg(site, siteMapPicture(site, 900, 700, svgTextSize));
        EXPECT_NE(svg.find(std::string("<text class=\"arrow\"")), std::string::npos);
        EXPECT_NE(svg.find(std::string("\">") + c.word + "</text>"), std::string::npos) << c.word;
        EXPECT_EQ(svg.find("north") != std::string::npos, c.statesSystem) << c.word;
    }
}

}  // namespace
}  // namespace zelt
