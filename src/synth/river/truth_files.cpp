/*
 * Turns the finished scene, the flight strips and the point counts into three texts: a DXF of
 * lines, a JSON description and a CSV of plants. Building a text is kept apart from writing it, so
 * the write functions only pass the result of a text function on through writeWhole. The scene
 * holds horizontal positions relative to the site, and the origin from its parameters is added as
 * they are printed, while heights are printed without a shift. The scene is only read, and lines
 * end with CR LF in all three formats.
 */
#include "synth/river/truth_files.h"

#include "synth/river/height_grid.h"
#include "synth/river/scene.h"
#include "synth/synth_output.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace zelt::synth::river {
namespace {

// Radians in one degree; the JSON divides angles by it to print degrees.
constexpr double kDeg = M_PI / 180;

std::string fixed(double v, int decimals)
{
    std::string s;
    appendFixed(s, v, decimals);
    return s;
}

// Lines of the DXF, each ended with CR LF.
struct DxfOut {
    std::string& out;
    const Params& p;
    void line(const std::string& text)
    {
        out += text;
        out += "\r\n";
    }
    // DXF is a run of pairs, a group code on one line and its value on the next, so a line added
    // or lost here shifts the reading of all that follows. Fewer than two points write nothing.
    // The flag after code 70 is 8 for a 3D polyline, plus 1 when it is closed; its vertices carry
    // 32 to match, and SEQEND ends their list.
    void polyline(const std::string& layer, const std::vector<Vec3>& points, bool closed)
    {
        if (points.size() < 2) return;
        for (const char* t : {"0", "POLYLINE", "8"}) line(t);
        line(layer);
        for (const char* t : {"66", "1", "70"}) line(t);
        line(closed ? "9" : "8");
        for (const char* t : {"10", "0.0", "20", "0.0", "30", "0.0"}) line(t);
        for (const Vec3& v : points) {
            for (const char* t : {"0", "VERTEX", "8"}) line(t);
            line(layer);
            for (const char* t : {"70", "32", "10"}) line(t);
            line(fixed(v.x + p.originX, 3));
            line("20");
            line(fixed(v.y + p.originY, 3));
            line("30");
            line(fixed(v.z, 3));
        }
        for (const char* t : {"0", "SEQEND", "8"}) line(t);
        line(layer);
    }
};

const char* roofName(RoofKind k)
{
    // The names are indexed by the enum's number, so their order has to follow RoofKind. The clamp
    // keeps a value outside 0 to 3 from reading past the table.
    static const char* const names[4] = {"flat", "gable", "hip", "shed"};
    return names[std::clamp(int(k), 0, 3)];
}

// The result and the error text are those of writeTextFile, handed on unchanged to the caller.
bool writeWhole(const std::string& path, const std::string& text, std::string* error)
{
    return writeTextFile(std::filesystem::path(path), text, error);
}

}  // namespace

// Puts a backslash before quotes and backslashes and copies other characters as they are, so a\b
// comes out as "a\\b" with its quotes.
std::string jsonQuoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string truthDxfText(const Scene& scene, const std::vector<Strip>& strips, const HeightGrid& flightGround)
{
    std::string out;
    DxfOut dxf{out, scene.params};
    // Opens the ENTITIES section, which stays open for the truth lines and the flight lines until
    // the ENDSEC and EOF written at the end.
    for (const char* t : {"0", "SECTION", "2", "HEADER", "9", "$ACADVER", "1", "AC1009", "0", "ENDSEC", "0",
                          "SECTION", "2", "ENTITIES"})
        dxf.line(t);
    for (const TruthLine& l : scene.truthLines) dxf.polyline(l.layer, l.points, l.closed);
    for (const Strip& s : strips) {
        std::vector<Vec3> points;
        // Twenty equal steps give 21 points with both ends of the strip included. The height is
        // sampled anew at each point, so the drawn line follows the ground at the set altitude
        // instead of running straight between the ends.
        for (int i = 0; i <= 20; ++i) {
            const double x = s.from.x + (s.to.x - s.from.x) * i / 20, y = s.from.y + (s.to.y - s.from.y) * i / 20;
            points.push_back({x, y, flightGround.sample(x, y) + scene.params.altitude});
        }
        // Missions count from 0 in a strip: mission 0 gets the plain layer name and mission 1 gets
        // FLIGHT_LINES_M2, in step with the number the JSON prints.
        dxf.polyline(s.mission == 0 ? "FLIGHT_LINES" : "FLIGHT_LINES_M" + std::to_string(s.mission + 1), points, false);
    }
    for (const char* t : {"0", "ENDSEC", "0", "EOF"}) dxf.line(t);
    return out;
}

std::string truthJsonText(const Scene& scene, const std::vector<Strip>& strips, std::uint64_t points,
                          const std::array<std::uint64_t, 32>& byClass, const std::array<std::uint64_t, 5>& byReturn)
{
    const Params& p = scene.params;
    const std::string nl = "\r\n";
    std::string o = "{" + nl + "  \"generator\": \"zelt-synth-river\"," + nl;
    o += "  \"origin\": [" + fixed(p.originX, 3) + ", " + fixed(p.originY, 3) + ", 0]," + nl;
    o += "  \"site\": {\"length\": " + fixed(scene.siteLength, 3) + ", \"width\": " + fixed(scene.siteWidth, 3) +
         ", \"cell\": " + fixed(scene.cell, 3) + "}," + nl;
    o += "  \"params\": {\"seed\": " + std::to_string(p.seed);
    // Both helpers write their comma first, so they can only follow an entry already in the
    // object; seed, written without one, has to stay in front.
    auto num = [&](const char* key, double v, int d) { o += std::string(", \"") + key + "\": " + fixed(v, d); };
    auto integer = [&](const char* key, int v) { o += std::string(", \"") + key + "\": " + std::to_string(v); };
    num("riverWidth", p.riverWidth, 3);
    num("waterLevel", p.waterLevel, 3);
    num("relief", p.relief, 3);
    num("townDensity", p.townDensity, 3);
    num("vegetation", p.vegetation, 3);
    integer("missions", p.missions);
    num("levelStep", p.levelStep, 3);
    num("altitude", p.altitude, 3);
    num("speed", p.speed, 3);
    num("sideOverlap", p.sideOverlap, 3);
    integer("scanMode", p.scanMode);
    num("fovDeg", p.fovDeg, 3);
    num("pulseRate", p.pulseRate, 0);
    integer("maxReturns", p.maxReturns);
    integer("subRays", p.subRays);
    num("rangeNoise", p.rangeNoise, 4);
    num("attitudeErrDeg", p.attitudeErrDeg, 4);
    num("headingErrDeg", p.headingErrDeg, 4);
    num("gnssErrH", p.gnssErrH, 4);
    num("gnssErrV", p.gnssErrV, 4);
    num("sunAzimuthDeg", p.sunAzimuthDeg, 1);
    num("sunElevationDeg", p.sunElevationDeg, 1);
    integer("classMode", p.classMode);
    num("vegLowMax", p.vegLowMax, 3);
    num("vegMedMax", p.vegMedMax, 3);
    o += "}," + nl;
    o += "  \"points\": " + std::to_string(points) + "," + nl + "  \"pointsByReturn\": [" +
         std::to_string(byReturn[0]) + ", " + std::to_string(byReturn[1]) + ", " + std::to_string(byReturn[2]) +
         "]," + nl;
    o += "  \"pointsByTrueClass\": {";
    // Classes with no points are left out, so the index cannot tell whether a comma is due. With
    // points in classes 2 and 6 only, the flag gives "2" without a comma and "6" with one.
    bool firstClass = true;
    for (int c = 0; c < 32; ++c) {
        if (byClass[std::size_t(c)] == 0) continue;
        if (!firstClass) o += ", ";
        firstClass = false;
        o += "\"" + std::to_string(c) + "\": " + std::to_string(byClass[std::size_t(c)]);
    }
    o += "}," + nl + "  \"water\": [" + nl;
    for (std::size_t w = 0; w < scene.waterBodies.size(); ++w) {
        o += "    {\"name\": " + jsonQuoted(scene.waterBodies[w].name) +
             ", \"level\": " + fixed(scene.waterBodies[w].level, 3) + "}";
        o += w + 1 < scene.waterBodies.size() ? "," + nl : nl;
    }
    o += "  ]," + nl + "  \"riverLevelChangePerMission\": [";
    // The second bound keeps the index below 4 whatever number of missions is set; with 0 missions
    // the list is empty.
    for (int m = 0; m < p.missions && m < 4; ++m) o += (m ? ", " : "") + fixed(scene.levelOffset[1][m], 3);
    o += "]," + nl + "  \"strips\": [" + nl;
    for (std::size_t k = 0; k < strips.size(); ++k) {
        const Strip& s = strips[k];
        // Positions get the origin added, but gnssOffset is a difference and is printed without
        // it. The three angle errors are held in radians and divided by kDeg.
        o += "    {\"id\": " + std::to_string(s.id) + ", \"mission\": " + std::to_string(s.mission + 1) +
             ", \"from\": [" + fixed(s.from.x + p.originX, 3) + ", " + fixed(s.from.y + p.originY, 3) + "], \"to\": [" +
             fixed(s.to.x + p.originX, 3) + ", " + fixed(s.to.y + p.originY, 3) +
             "], \"gpsTimeStart\": " + fixed(s.gpsTimeStart, 3) + ", \"seconds\": " + fixed(s.seconds, 3) +
             ", \"rollErrDeg\": " + fixed(s.rollErr / kDeg, 4) + ", \"pitchErrDeg\": " + fixed(s.pitchErr / kDeg, 4) +
             ", \"headingErrDeg\": " + fixed(s.headingErr / kDeg, 4) + ", \"gnssOffset\": [" +
             fixed(s.gnssOffset[0], 4) + ", " + fixed(s.gnssOffset[1], 4) + ", " + fixed(s.gnssOffset[2], 4) + "]}";
        o += k + 1 < strips.size() ? "," + nl : nl;
    }
    o += "  ]," + nl + "  \"roads\": [" + nl;
    for (std::size_t k = 0; k < scene.roads.size(); ++k) {
        const RoadTruth& r = scene.roads[k];
        o += "    {\"name\": " + jsonQuoted(r.name) + ", \"kind\": " + jsonQuoted(r.kind) +
             ", \"width\": " + fixed(r.width, 2) + ", \"closed\": " + (r.closed ? "true" : "false") + ", \"centre\": [";
        for (std::size_t q = 0; q < r.centre.size(); ++q)
            o += (q ? ", [" : "[") + fixed(r.centre[q].x + p.originX, 2) + ", " + fixed(r.centre[q].y + p.originY, 2) +
                 ", " + fixed(r.centre[q].z, 2) + "]";
        o += "]}";
        o += k + 1 < scene.roads.size() ? "," + nl : nl;
    }
    o += "  ]," + nl + "  \"buildings\": [" + nl;
    for (std::size_t k = 0; k < scene.buildings.size(); ++k) {
        const Building& b = scene.buildings[k];
        o += "    {\"id\": " + std::to_string(b.id) + ", \"kind\": " + jsonQuoted(b.kind) +
             ", \"ground\": " + fixed(b.ground, 2) + ", \"wings\": [";
        for (std::size_t q = 0; q < b.wings.size(); ++q) {
            const Wing& w = b.wings[q];
            // The std::string is needed because two character literals cannot be added. The eave
            // is an absolute height, baseZ plus wallHeight, so base 10 and walls of 3 print 13,
            // while "half" holds half sizes and not full ones.
            o += (q ? ", " : "") + std::string("{\"centre\": [") + fixed(w.centre.x + p.originX, 2) + ", " +
                 fixed(w.centre.y + p.originY, 2) + "], \"angleDeg\": " + fixed(w.angle / kDeg, 2) + ", \"half\": [" +
                 fixed(w.halfLength, 2) + ", " + fixed(w.halfWidth, 2) + "], \"eave\": " +
                 fixed(w.baseZ + w.wallHeight, 2) + ", \"ridge\": " + fixed(w.ridgeZ, 2) + ", \"roof\": \"" +
                 roofName(w.roof) + "\", \"pitchDeg\": " + fixed(w.pitchDeg, 1) + ", \"overhang\": " +
                 fixed(w.overhang, 2) + "}";
        }
        o += "], \"outline\": [";
        // Three levels are nested here, rings within the outline, points within a ring and two
        // coordinates within a point, and the first two set their own commas. A building without
        // rings prints an empty list.
        for (std::size_t q = 0; q < b.outline.size(); ++q) {
            o += q ? ", [" : "[";
            for (std::size_t v = 0; v < b.outline[q].size(); ++v)
                o += (v ? ", [" : "[") + fixed(b.outline[q][v].x + p.originX, 2) + ", " +
                     fixed(b.outline[q][v].y + p.originY, 2) + "]";
            o += "]";
        }
        o += "]}";
        o += k + 1 < scene.buildings.size() ? "," + nl : nl;
    }
    o += "  ]" + nl + "}" + nl;
    return o;
}

std::string treesCsvText(const Scene& scene)
{
    const Params& p = scene.params;
    std::string o = "x,y,ground_z,height,crown_radius,species,class\r\n";
    for (const Plant& t : scene.plants) {
        // The order of the fields has to match the header line above. The class is cast to int so
        // that it prints as a number.
        o += fixed(t.x + p.originX, 2) + "," + fixed(t.y + p.originY, 2) + "," + fixed(t.groundZ, 2) + "," +
             fixed(t.height, 2) + "," + fixed(t.crownRadius, 2) + "," + plantSpeciesName(t.species) + "," +
             std::to_string(int(t.cls)) + "\r\n";
    }
    return o;
}

bool writeTruthDxf(const std::string& path, const Scene& scene, const std::vector<Strip>& strips,
                   const HeightGrid& flightGround, std::string* error)
{
    return writeWhole(path, truthDxfText(scene, strips, flightGround), error);
}

bool writeTruthJson(const std::string& path, const Scene& scene, const std::vector<Strip>& strips,
                    std::uint64_t points, const std::array<std::uint64_t, 32>& byClass,
                    const std::array<std::uint64_t, 5>& byReturn, std::string* error)
{
    return writeWhole(path, truthJsonText(scene, strips, points, byClass, byReturn), error);
}

bool writeTreesCsv(const std::string& path, const Scene& scene, std::string* error)
{
    return writeWhole(path, treesCsvText(scene), error);
}

}  // namespace zelt::synth::river
