/*
 * Turns a registration's stations and pair links into one flat picture in pixels, then writes that
 * picture as SVG. siteMapPicture settles the plan-to-pixel scale and origin first, because links
 * and station dots are placed through them. The labels follow in order of rank through
 * placeLabels, and the legend, scale bar and arrow come last, at fixed distances from the
 * picture's edges. siteMapSvg does no layout of its own: it walks the finished picture beside the
 * input it was made from, so the two must belong together and the order within the picture's lists
 * matters.
 */
#include "registration/site_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "cloud/recap/recap_project.h"
#include "core/append_format.h"
#include "registration/residual_ramp.h"

namespace zelt {

namespace {

const MapColour kTextColour{230, 230, 230};
const MapColour kRingColour{20, 20, 24};
const MapColour kBackground{30, 32, 36};
const float kLegendHeight = 52;
const float kMargin = 24;

MapColour markColour(StationMark mark)
{
    // With no default label a compiler can warn when a mark is added here without a colour; until
    // it has one, such a mark falls through to the green of a placed station.
    switch (mark) {
    case StationMark::fixed: return {230, 217, 102};
    case StationMark::suspect: return {255, 153, 102};
    case StationMark::notConnected: return {255, 80, 70};
    case StationMark::placed: break;
    }
    return {115, 230, 140};
}

const char* markWord(StationMark mark)
{
    // These words end up in the SVG's data-mark attribute, so rewording one changes what a reader
    // of the document finds there.
    switch (mark) {
    case StationMark::fixed: return "fixed";
    case StationMark::suspect: return "suspect";
    case StationMark::notConnected: return "not connected";
    case StationMark::placed: break;
    }
    return "placed";
}

// Fixed first, then the stations that need the surveyor's eye, then the rest.
int labelRank(StationMark mark)
{
    switch (mark) {
    case StationMark::fixed: return 0;
    case StationMark::notConnected: return 1;
    case StationMark::suspect: return 2;
    case StationMark::placed: break;
    }
    return 3;
}

// 1, 2 or 5 times a power of ten, at most `most` (and above zero).
double roundLength(double most)
{
    // The clamp keeps log10 away from zero and negative lengths. For 36.8 the logarithm floors to
    // 1, so power is 10; 50 is too long and 20 is returned.
    const double power = std::pow(10.0, std::floor(std::log10(std::max(most, 1e-6))));
    for (double step : {5.0, 2.0, 1.0})
        if (step * power <= most) return step * power;
    // Reached when `most` is below the clamp: the result is then about 1e-6, longer than what was
    // asked for.
    return power;
}

// The boxes placed so far, bucketed by cells of the picture so that a candidate is checked only against its
// neighbours.
class BoxGrid {
public:
    explicit BoxGrid(float cell) : cell_(cell) {}
    // Two boxes that overlap share at least one cell, and add files a box under each cell it
    // touches, so looking through b's own cells finds every clash. Boxes that merely touch along
    // an edge count as free.
    bool free(const MapBox& b) const
    {
        bool clear = true;
        visit(b, [&](std::int64_t key) {
            const auto it = cells_.find(key);
            if (it == cells_.end()) return;
            for (std::size_t k : it->second)
                if (boxes_[k].overlaps(b)) clear = false;
        });
        return clear;
    }
    void add(const MapBox& b)
    {
        boxes_.push_back(b);
        visit(b, [&](std::int64_t key) { cells_[key].push_back(boxes_.size() - 1); });
    }

private:
    template <class F>
    void visit(const MapBox& b, F&& f) const
    {
        const auto lo = [&](float v) { return std::int64_t(std::floor(v / cell_)); };
        // Both ends are included: with 64 pixel cells a box from 50 to 120 covers cells 0 and 1.
        // Should two cells ever get the same key, the cost is a few more overlap tests, since free
        // compares the boxes themselves.
        for (std::int64_t i = lo(b.x0); i <= lo(b.x1); ++i)
            for (std::int64_t j = lo(b.y0); j <= lo(b.y1); ++j) f(i * 1000003 + j);
    }
    float cell_;
    std::vector<MapBox> boxes_;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> cells_;
};

}  // namespace

std::vector<PlacedLabel> placeLabels(const std::vector<LabelRequest>& requests, const MapBox& bounds, float gap)
{
    // One entry per request, in the same order, each starting as not placed; siteMapPicture relies
    // on this to match labels to stations by index.
    std::vector<PlacedLabel> out(requests.size());
    BoxGrid grid(64);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const LabelRequest& r = requests[i];
        const float w = r.width, h = r.height;
        // With the anchor at (100, 50), a 35 x 13 label and a gap of 7, the right box runs from x
        // 107 to 142 and the left from 58 to 93, both from y 43.5 to 56.5; the one above spans y
        // 30 to 43 and the one below 57 to 70.
        const std::array<std::array<float, 2>, 4> corners{{{r.x + gap, r.y - h / 2},
                                                           {r.x - gap - w, r.y - h / 2},
                                                           {r.x - w / 2, r.y - gap - h},
                                                           {r.x - w / 2, r.y + gap}}};
        for (const auto& c : corners) {
            const MapBox box{c[0], c[1], c[0] + w, c[1] + h};
            if (box.x0 < bounds.x0 || box.y0 < bounds.y0 || box.x1 > bounds.x1 || box.y1 > bounds.y1) continue;
            if (!grid.free(box)) continue;
            // A box once added is never moved, so an early request can cost a later one its place,
            // but not the other way round.
            grid.add(box);
            out[i] = {true, box};
            break;
        }
    }
    return out;
}

std::array<float, 2> svgTextSize(const std::string& text) { return {7.0f * float(text.size()), 13.0f}; }

std::string stationLabel(const SiteStation& station)
{
    // A placed station shows its bare name even when a reason is set; siteMapSvg still writes that
    // reason into data-reason.
    if (station.reason.empty() || station.mark == StationMark::placed) return station.name;
    return station.name + ": " + station.reason;
}

std::string hexColour(const MapColour& c)
{
    // Room for the hash sign, six digits and the terminator. Each channel is one byte and so gives
    // exactly two digits: {30, 32, 36} becomes #1e2024.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c[0], c[1], c[2]);
    return text;
}

SiteMapPicture siteMapPicture(const SiteMapInput& input, float width, float height, const TextMeasure& measure)
{
    SiteMapPicture pic;
    pic.width = width;
    pic.height = height;
    // The floor of 20 pixels keeps the scale positive when the window is smaller than its margins
    // and legend. At 800 x 600 the plan gets 736 x 500.
    const float planW = std::max(width - 2 * kMargin - 16, 20.0f), planH = std::max(height - kLegendHeight - 2 * kMargin, 20.0f);
    // Without stations the unit square stands in, so that the transform stays finite.
    double lo[2] = {0, 0}, hi[2] = {1, 1};
    if (!input.stations.empty()) {
        lo[0] = lo[1] = std::numeric_limits<double>::max();
        hi[0] = hi[1] = std::numeric_limits<double>::lowest();
        for (const SiteStation& s : input.stations)
            for (int a = 0; a < 2; ++a) lo[a] = std::min(lo[a], s.at[a]), hi[a] = std::max(hi[a], s.at[a]);
    }
    // At least one metre each way: a single station, or several on one spot, would otherwise give
    // a scale of zero and a division by it in toPixel.
    const double spanX = std::max(hi[0] - lo[0], 1.0), spanY = std::max(hi[1] - lo[1], 1.0);
    // One scale serves both axes, so angles and distances stay true, and the tighter axis decides.
    // A span of 73.6 x 40 on 736 x 500 pixels gives the larger of 0.1 and 0.08, which is 0.1.
    pic.metresPerPixel = std::max(spanX / planW, spanY / planH);
    // The plan centred in its area.
    pic.originX = 0.5 * (lo[0] + hi[0]) - pic.metresPerPixel * (kMargin + planW / 2);
    // Added where originX subtracts, because pixel y runs down while plan y runs up.
    pic.originY = 0.5 * (lo[1] + hi[1]) + pic.metresPerPixel * (kMargin + planH / 2);

    // Starting below zero lets a link with residual 0 become the worst one; on a tie the earlier
    // link stays.
    double worst = -1;
    for (std::size_t k = 0; k < input.links.size(); ++k) {
        const SiteLink& l = input.links[k];
        // The indices are used unchecked, so each link must name stations that are in the list.
        const auto a = pic.toPixel(input.stations[l.a].at), b = pic.toPixel(input.stations[l.b].at);
        const MapColour c = residualColourBytes(l.residual, input.colourScale);
        pic.linkColours.push_back(c);
        // No other line may be added before this loop ends: siteMapSvg takes lines[k] to be
        // links[k] for the first links.size() entries.
        pic.lines.push_back({a[0], a[1], b[0], b[1], c, 2.0f});
        if (l.residual > worst) worst = l.residual, pic.worstLink = int(k);
    }

    std::vector<std::size_t> order(input.stations.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Labels are placed greedily, so this order decides who keeps a label in a crowd. The stable
    // sort leaves equal ranks in input order, and the same input gives the same picture.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return labelRank(input.stations[a].mark) < labelRank(input.stations[b].mark);
    });
    std::vector<LabelRequest> requests;
    std::vector<std::string> words;
    for (std::size_t i : order) {
        const SiteStation& s = input.stations[i];
        const auto p = pic.toPixel(s.at);
        const bool fixed = s.mark == StationMark::fixed;
        // This list is in label order, not input order, so the input index i goes along with each
        // dot. words and requests grow in step with it and share its index.
        pic.stations.push_back({{p[0], p[1], fixed ? 6.0f : 4.0f, markColour(s.mark), kRingColour}, i, -1});
        words.push_back(stationLabel(s));
        const auto size = measure(words.back());
        requests.push_back({p[0], p[1], size[0], size[1]});
    }
    // The bounds end where the legend begins, and the gap of 7 clears the largest dot's radius of
    // 6.
    const std::vector<PlacedLabel> placed = placeLabels(requests, {0, 0, width, height - kLegendHeight}, 7);
    for (std::size_t k = 0; k < placed.size(); ++k) {
        if (!placed[k].placed) continue;
        pic.stations[k].label = int(pic.labels.size());
        pic.labels.push_back({placed[k].box.x0, placed[k].box.y0, words[k], kTextColour});
    }

    // The legend: the ramp from 0 to a quarter past the scale (magenta beyond), with its marks.
    const float rampX = 8, rampY = height - kLegendHeight + 22, rampW = 200, rampH = 10;
    const int steps = 25;
    for (int k = 0; k < steps; ++k) {
        // Each block takes the colour at its middle. With a scale of 0.1 the first stands for
        // 0.0025 and the last for 0.1225.
        const double value = (k + 0.5) / steps * 1.25 * input.colourScale;
        pic.rects.push_back({{rampX + rampW * float(k) / steps, rampY, rampX + rampW * float(k + 1) / steps, rampY + rampH},
                             residualColourBytes(value, input.colourScale)});
    }
    pic.texts.push_back({rampX, rampY - 18, input.lengths("Pair residual (m)"), kTextColour});
    const double marks[] = {0, 0.5, 1};
    for (double m : marks) {
        const std::string word = m == 0 ? "0" : input.lengths.format("%.3f", m * input.colourScale);
        // Dividing by 1.25 matches the ramp's overshoot: the marks fall at x 8, 88 and 168, the
        // last where block 20 begins. The 0 starts at the ramp's edge, since centring would push
        // it further left.
        pic.texts.push_back({rampX + float(rampW * m / 1.25) - (m == 0 ? 0 : measure(word)[0] / 2), rampY + rampH + 2,
                             word, kTextColour});
    }

    // The scale bar, at most a quarter of the plan's width.
    const double length = roundLength(0.25 * planW * pic.metresPerPixel);
    // With 736 pixels of plan at 0.1 metres each, a quarter is 18.4 m, so the bar is 10 m long and
    // 100 pixels wide.
    const float barPixels = float(length / pic.metresPerPixel), barY = height - 14, barX1 = width - 12;
    const MapColour white{240, 240, 240};
    pic.lines.push_back({barX1 - barPixels, barY, barX1, barY, white, 2});
    pic.lines.push_back({barX1 - barPixels, barY - 5, barX1 - barPixels, barY, white, 2});
    pic.lines.push_back({barX1, barY - 5, barX1, barY, white, 2});
    const std::string barWord = input.lengths.format("%g m", length);
    pic.texts.push_back({barX1 - barPixels / 2 - measure(barWord)[0] / 2, barY - 20, barWord, kTextColour});

    // The arrow on +Y.
    pic.arrowWord = input.statesSystem ? "north" : "Y";
    const float ax = width - 16, top = 22, bottom = 52;
    pic.lines.push_back({ax, bottom, ax, top, white, 2});
    pic.lines.push_back({ax, top, ax - 5, top + 8, white, 2});
    pic.lines.push_back({ax, top, ax + 5, top + 8, white, 2});
    const auto arrowSize = measure(pic.arrowWord);
    // The word is centred over the arrow unless that would pass the right edge: "north" at 35
    // pixels wide is moved left to end 2 pixels inside. It has to be the last text added, because
    // siteMapSvg recognises it by that.
    pic.texts.push_back({std::min(ax - arrowSize[0] / 2, width - arrowSize[0] - 2), top - arrowSize[1] - 4, pic.arrowWord,
                         kTextColour});
    return pic;
}

std::string siteMapSvg(const SiteMapInput& input, const SiteMapPicture& pic)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Origin and scale are written out so that a reader of the SVG can turn pixels back into plan
    // coordinates.
    appendFormat(out,
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" "
           "data-origin-x=\"%.6f\" data-origin-y=\"%.6f\" data-metres-per-pixel=\"%.9g\" font-family=\"monospace\" "
           "font-size=\"11\">\n",
           double(pic.width), double(pic.height), double(pic.width), double(pic.height), pic.originX, pic.originY,
           pic.metresPerPixel);
    appendFormat(out, "<rect width=\"100%%\" height=\"100%%\" fill=\"%s\"/>\n", hexColour(kBackground).c_str());
    out += "<g class=\"links\">\n";
    for (std::size_t k = 0; k < input.links.size(); ++k) {
        const MapLine& l = pic.lines[k];
        const SiteLink& link = input.links[k];
        // The temporary strings behind the c_str() pointers live until the whole call has
        // finished, so they can be passed straight in.
        appendFormat(out, "<line class=\"link\" data-a=\"%s\" data-b=\"%s\" data-residual=\"%.6f\" x1=\"%.3f\" y1=\"%.3f\" "
                    "x2=\"%.3f\" y2=\"%.3f\" stroke=\"%s\" stroke-width=\"%.1f\"><title>%s - %s: %s</title></line>\n",
               recap::xmlEscape(input.stations[link.a].name).c_str(), recap::xmlEscape(input.stations[link.b].name).c_str(),
               link.residual, double(l.x0), double(l.y0), double(l.x1), double(l.y1), hexColour(l.colour).c_str(),
               double(l.width), recap::xmlEscape(input.stations[link.a].name).c_str(),
               recap::xmlEscape(input.stations[link.b].name).c_str(), input.lengths.format("%.4f m", link.residual).c_str());
    }
    out += "</g>\n<g class=\"other-lines\">\n";
    for (std::size_t k = input.links.size(); k < pic.lines.size(); ++k) {
        const MapLine& l = pic.lines[k];
        appendFormat(out, "<line x1=\"%.3f\" y1=\"%.3f\" x2=\"%.3f\" y2=\"%.3f\" stroke=\"%s\" stroke-width=\"%.1f\"/>\n",
               double(l.x0), double(l.y0), double(l.x1), double(l.y1), hexColour(l.colour).c_str(), double(l.width));
    }
    out += "</g>\n<g class=\"stations\">\n";
    for (const MapStation& s : pic.stations) {
        const SiteStation& st = input.stations[s.station];
        const std::string name = recap::xmlEscape(st.name), reason = recap::xmlEscape(st.reason);
        appendFormat(out, "<g class=\"station\" data-name=\"%s\" data-mark=\"%s\" data-reason=\"%s\"><title>%s</title>", name.c_str(),
               markWord(st.mark), reason.c_str(), recap::xmlEscape(stationLabel(st)).c_str());
        appendFormat(out, "<circle cx=\"%.3f\" cy=\"%.3f\" r=\"%.1f\" fill=\"%s\" stroke=\"%s\"/></g>\n", double(s.dot.x),
               double(s.dot.y), double(s.dot.radius), hexColour(s.dot.fill).c_str(), hexColour(s.dot.ring).c_str());
    }
    out += "</g>\n<g class=\"labels\">\n";
    for (const MapStation& s : pic.stations) {
        if (s.label < 0) continue;
        const MapText& t = pic.labels[std::size_t(s.label)];
        // The box in data-box matches the layout only when the picture was measured with
        // svgTextSize too.
        const auto size = svgTextSize(t.text);
        // A MapText is held by its top left corner while SVG places text by its baseline, hence
        // the 10 pixels added to y.
        appendFormat(out, "<text class=\"label\" data-station=\"%s\" data-box=\"%.2f %.2f %.2f %.2f\" x=\"%.2f\" y=\"%.2f\" fill=\"%s\">%s</text>\n",
               recap::xmlEscape(input.stations[s.station].name).c_str(), double(t.x), double(t.y), double(t.x + size[0]),
               double(t.y + size[1]), double(t.x), double(t.y + 10), hexColour(t.colour).c_str(), recap::xmlEscape(t.text).c_str());
    }
    out += "</g>\n<g class=\"legend\">\n";
    for (const MapRect& r : pic.rects)
        appendFormat(out, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\"/>\n", double(r.box.x0),
               double(r.box.y0), double(r.box.x1 - r.box.x0), double(r.box.y1 - r.box.y0), hexColour(r.fill).c_str());
    for (const MapText& t : pic.texts) {
        const bool arrow = &t == &pic.texts.back();
        appendFormat(out, "<text%s x=\"%.2f\" y=\"%.2f\" fill=\"%s\">%s</text>\n", arrow ? " class=\"arrow\"" : "", double(t.x),
               double(t.y + 10), hexColour(t.colour).c_str(), recap::xmlEscape(t.text).c_str());
    }
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace zelt
