/*
 * Turns a set of scan-job parameters into a folder of simulated scans with known poses. It builds
 * the model and its ray tree, plans the stations, scans them one by one into LAS files, then
 * writes the true and perturbed poses as JSON and CSV, and on request a reference cloud and an OBJ
 * model. Points leave the sweep in the site frame, go back to the scanner's own frame through the
 * true pose, and from there into the chosen output frame. The JSON and CSV text grows in memory
 * during the station loop and reaches the disk only after it, so a job stopped in the loop leaves
 * just the scans written so far.
 */
#include "synth/scanjob.h"

#include "synth/synth_output.h"
#include "synth/synth_progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace zelt {
namespace {

std::string fmt6(double v)
{
    std::string s;
    appendFixed(s, v, 6);
    return s;
}

// Puts a backslash before quotes and backslashes and writes a line break as \n, so a name such as
// a"b cannot end the string early.
std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\', out += c;
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out + "\"";
}

// The columns have to stay in the order of the header in writeScanJob. `err` holds the three
// shifts, yaw, the two tilts and the range scale. The scale gets seven decimals because it differs
// from 1 by very little.
std::string csvLine(int index, const Station& s, const std::string& file, std::size_t points, Vec3 truePos,
                    double yawDeg, const double err[7])
{
    std::string line = std::to_string(index) + "," + s.name + "," + s.kind + "," + std::to_string(s.room) + "," +
                       file + "," + std::to_string(points);
    for (double v : {truePos.x, truePos.y, truePos.z, yawDeg, err[0], err[1], err[2], err[3], err[4], err[5]}) {
        line += ',';
        appendFixed(line, v, 4);
    }
    line += ',';
    appendFixed(line, err[6], 7);
    // The cap applies before the newline is added, so even a shortened row ends properly.
    if (line.size() > 511) line.resize(511);
    return line + "\n";
}

// Half the length of the cross product of two edges; zero for a degenerate triangle.
double triArea(const ScanTri& t) { return 0.5 * std::sqrt(dot(cross(t.p1 - t.p0, t.p2 - t.p0), cross(t.p1 - t.p0, t.p2 - t.p0))); }

}  // namespace

// Writes a 4 x 4 matrix row by row, with the translation as the fourth column and 0, 0, 0, 1 as
// the last row. It maps column vectors.
std::string matrixJson(const Mat3& R, Vec3 t)
{
    const double tv[3] = {t.x, t.y, t.z};
    std::string s = "[";
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) s += fmt6(R[3 * i + j]) + ", ";
        s += fmt6(tv[i]) + ", ";
    }
    return s + "0, 0, 0, 1]";
}

// Counts one point per square of the spacing, so 100 m² at 0.01 m gives a million. The 5 mm floor
// also keeps a zero spacing from dividing by zero. sampleReferenceCloud applies the same floor, so
// the check in writeScanJob matches what would be written.
double referencePointEstimate(const ScanJobModel& model, double spacing)
{
    const double s = std::max(spacing, 0.005);
    double area = 0;
    for (const ScanTri& t : model.tris) area += triArea(t);
    return area / (s * s);
}

// Spreads random points over each triangle in proportion to its area and moves them by the origin.
// They carry no noise, and their colour, class and intensity come straight from the surface.
void sampleReferenceCloud(const ScanJobModel& model, double spacing, Vec3 origin, std::uint32_t seed,
                          std::vector<ScanPoint>& ref)
{
    // The offset gives this cloud a different sequence from the engine that builds the model with
    // the plain seed.
    ScanRng rng((std::uint64_t(seed) + 99991) % (1ull << 32));
    const double s = std::max(spacing, 0.005);
    ref.clear();
    // A triangle gets at most one point more than its exact share, so this capacity is enough and
    // the list does not have to grow.
    ref.reserve(std::size_t(referencePointEstimate(model, s) * 1.01) + model.tris.size());
    for (const ScanTri& t : model.tris) {
        const double q = triArea(t) / (s * s);
        const double u = drawU64(rng);
        // The fractional part becomes the chance of one extra point. With q = 2.3 a triangle gets
        // two points, or three in 30 % of cases. Small triangles, whose share is below one, thus
        // still reach the right density on average.
        const long n = long(std::floor(q)) + (u < q - std::floor(q) ? 1 : 0);
        const SurfaceInfo& info = surfaceInfo(t.kind);
        const Vec3 e1 = t.p1 - t.p0, e2 = t.p2 - t.p0;
        for (long k = 0; k < n; ++k) {
            double a = drawU64(rng), b = drawU64(rng);
            // Two free fractions cover a parallelogram. Folding the outer half back, such as 0.8
            // and 0.7 to 0.2 and 0.3, keeps the points evenly spread inside the triangle.
            if (a + b > 1) a = 1 - a, b = 1 - b;
            const Vec3 p = t.p0 + e1 * a + e2 * b + origin;
            ref.push_back({p.x, p.y, p.z, std::uint16_t(info.reflectance * 65535), info.rgb[0], info.rgb[1],
                           info.rgb[2], info.lasClass});
        }
    }
}

// Returns false with a reason in `error` for a bad size, a cancelled station loop or a failed
// write. `summary` and `files` are filled only on success.
bool writeScanJob(const std::string& folder, const ScanJobParams& input, const SynthProgress* progress,
                  std::string* summary, std::string* error, std::vector<std::string>* files)
{
    // Works on a copy, so the caller's parameters stay as they were and job.json records the
    // clamped values that were really used.
    ScanJobParams P = input;
    P.roomsX = std::clamp(P.roomsX, 1, 8);
    P.roomsY = std::clamp(P.roomsY, 1, 8);
    P.pointsPerScan = std::clamp(P.pointsPerScan, 1000, 20000000);
    const auto started = std::chrono::steady_clock::now();
    // The sizes are checked before the folder is created, so a refused job leaves nothing on disk.
    if (P.houseW < 3 || P.houseD < 3) {
        setText(error, "the house must be at least 3 m in both directions");
        return false;
    }
    if (P.houseW + 8 > P.siteW || P.houseD + 8 > P.siteD) {
        setText(error, "the site must be at least 8 m larger than the house in both directions");
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder), ec);
    if (ec) {
        setText(error, "cannot create " + folder);
        return false;
    }
    synthReport(progress, 0.0f, "Building the model...");
    // This 32-bit value is written to job.json and feeds the engines for the model, the poses, the
    // sweeps and the reference cloud.
    const std::uint32_t seed = static_cast<std::uint32_t>(P.seed);
    ScanRng rng(seed);
    ScanJobModel model;
    model.build(P, rng);
    ScanBvh bvh;
    buildScanBvh(bvh, model);
    std::vector<Station> stations;
    // Continues with the engine as the model build left it, so a change in the draws made there
    // can also move the stations.
    model.planStations(P, rng, stations);
    if (stations.empty()) {
        setText(error, "no stations (every kind is switched off)");
        return false;
    }
    // Checked before the first scan, so that a spacing that is too fine is refused at once and not
    // after all the stations have been written.
    if (P.writeReference) {
        const double estimate = referencePointEstimate(model, P.referenceSpacing);
        if (estimate > kScanReferenceMaxPoints) {
            char buf[240];
            std::snprintf(buf, sizeof buf,
                          "world_reference.las at %.3f m would be about %.0f million points, more than %.0f million "
                          "-- coarsen the reference spacing",
                          std::max(P.referenceSpacing, 0.005), estimate / 1e6, kScanReferenceMaxPoints / 1e6);
            setText(error, buf);
            return false;
        }
    }
    const std::size_t S = stations.size();
    synthReport(progress, 0.04f,
                "Model: " + std::to_string(model.tris.size()) + " triangles, " + std::to_string(S) + " stations");
    std::normal_distribution<double> normal(0.0, 1.0);
    const Vec3 origin{P.origin[0], P.origin[1], P.origin[2]};
    // Multiplying by deg turns degrees into radians, dividing turns them back.
    const double deg = M_PI / 180;

    std::vector<std::string> written;
    std::size_t totalPoints = 0;
    int roomsN = 0, doorsN = 0, outsideN = 0;
    std::string json = "{\n  \"generator\": \"zelt-synth-scanjob\",\n";
    json += "  \"origin\": [" + fmt6(origin.x) + ", " + fmt6(origin.y) + ", " + fmt6(origin.z) + "],\n";
    json += "  \"outputFrame\": " + std::to_string(P.outputFrame) +
            ",   \"_outputFrame\": \"0 perturbed world, 1 scanner-local, 2 true world\",\n";
    json += "  \"params\": {\"seed\": " + std::to_string(seed) + ", \"houseW\": " + fmt6(P.houseW) +
            ", \"houseD\": " + fmt6(P.houseD) + ", \"wallH\": " + fmt6(P.wallH) +
            ", \"roomsX\": " + std::to_string(P.roomsX) + ", \"roomsY\": " + std::to_string(P.roomsY) +
            ", \"pointsPerScan\": " + std::to_string(P.pointsPerScan) + ", \"scanSpacing\": " + fmt6(P.scanSpacing) +
            ", \"rangeNoise\": " + fmt6(P.rangeNoise) + ", \"rangeNoisePerM\": " + fmt6(P.rangeNoisePerM) +
            ", \"angleNoiseDeg\": " + fmt6(P.angleNoiseDeg) + ", \"outlierFrac\": " + fmt6(P.outlierFrac) +
            ", \"dropoutFrac\": " + fmt6(P.dropoutFrac) + ", \"poseErrPos\": " + fmt6(P.poseErrPos) +
            ", \"poseErrYawDeg\": " + fmt6(P.poseErrYawDeg) + ", \"poseErrTiltDeg\": " + fmt6(P.poseErrTiltDeg) +
            ", \"rangeScaleErr\": " + fmt6(P.rangeScaleErr) + ", \"glassReturn\": " + fmt6(P.glassReturn) + "},\n";
    json += "  \"rooms\": [";
    for (std::size_t i = 0; i < model.rooms.size(); ++i) {
        const ScanRoom& r = model.rooms[i];
        json += (i ? ", [" : "[") + fmt6(r.x0) + ", " + fmt6(r.y0) + ", " + fmt6(r.x1) + ", " + fmt6(r.y1) + "]";
    }
    json += "],\n  \"doors\": [";
    for (std::size_t i = 0; i < model.doors.size(); ++i) {
        const ScanDoor& d = model.doors[i];
        json += std::string(i ? ", " : "") + "{\"rooms\": [" + std::to_string(d.roomA) + ", " +
                std::to_string(d.roomB) + "], \"centre\": [" + fmt6(d.x) + ", " + fmt6(d.y) +
                "], \"main\": " + (d.isMain ? "true" : "false") + "}";
    }
    json += "],\n  \"scans\": [\n";
    std::string csv =
        "index,name,kind,room,file,points,true_x,true_y,true_z,true_yaw_deg,pert_dx,pert_dy,pert_dz,pert_dyaw_deg,"
        "pert_tiltx_deg,pert_tilty_deg,range_scale\n";

    std::vector<ScanPoint> pts;
    for (std::size_t i = 0; i < S; ++i) {
        const Station& st = stations[i];
        if (synthCancelled(progress)) {
            setText(error, "cancelled");
            return false;
        }
        synthReport(progress, float(0.05 + 0.8 * double(i) / double(S)),
                    "Scanning " + std::to_string(i + 1) + " / " + std::to_string(S) + ": " + st.name);
        // Reseeding from the station's index and the job seed starts each station on its own
        // sequence, however many draws came before it.
        rng.seed(std::uint64_t(i) * 104729 + std::uint64_t(seed) * 7919 + 3);
        // The order of these seven draws decides which error gets which value, so changing it
        // alters the poses a seed produces. Each draw is made even if its scale is zero, so
        // switching one error off leaves the others as they are.
        const double rangeScale = 1 + normal(rng) * P.rangeScaleErr;
        const double dyaw = normal(rng) * P.poseErrYawDeg * deg;
        const double tiltX = normal(rng) * P.poseErrTiltDeg * deg;
        const double tiltY = normal(rng) * P.poseErrTiltDeg * deg;
        const double dz = normal(rng) * P.poseErrPos;
        const double dy = normal(rng) * P.poseErrPos;
        const double dx = normal(rng) * P.poseErrPos;

        // At least one degree, so that neither an empty nor a reversed elevation range reaches the
        // square root.
        const double F = std::max(P.elevMaxDeg - P.elevMinDeg, 1.0);
        const std::uint64_t stationSeed = std::uint64_t(seed) + i;
        // Picks a grid of about 20000 beams with the same angular step both ways, as rows to
        // columns is F to 360. A field of 150 degrees gives 91 rows and 220 columns. The lower
        // limits keep very narrow fields usable.
        int rows = std::max(8, int(std::lround(std::sqrt(F * 20000 / 360))));
        int cols = std::max(16, int(std::lround(20000.0 / rows)));
        ScanStats probe;
        // A trial sweep that only measures what share of the beams hits something. Its points are
        // replaced by the real sweep.
        scanStation(bvh, P, st, cols, rows, 1.0, stationSeed, pts, probe);
        const double h = double(probe.hits) / double(std::max<std::uint64_t>(probe.beams, 1));
        // Scales the beam count so that the hits reach the wanted number, with 6 % to spare. For
        // 100000 points, a hit share of 0.5 gives 212000 beams. Below a share of about 0.18 the
        // cap of six beams per point takes over, which bounds the time spent on stations that
        // mostly see sky.
        const double B = std::min(P.pointsPerScan / std::max(h, 0.02) * 1.06, 6.0 * P.pointsPerScan);
        rows = std::max(8, int(std::lround(std::sqrt(F * B / 360))));
        cols = std::max(16, int(std::lround(B / rows)));
        ScanStats real;
        scanStation(bvh, P, st, cols, rows, rangeScale, stationSeed, pts, real);
        const std::size_t N = pts.size(), target = std::size_t(P.pointsPerScan);
        // A surplus of up to 5 % is kept. Beyond that, points are picked at even steps: 130000 for
        // a target of 100000 means a step of 1.3, taking points 0, 1, 2, 3, 5 and so on. As the
        // points are in column order, this thins all directions alike instead of cutting off the
        // last ones.
        if (double(N) > 1.05 * double(target)) {
            std::vector<ScanPoint> kept;
            kept.reserve(target);
            const double step = double(N) / double(target);
            for (double pos = 0; kept.size() < target && pos < double(N); pos += step) kept.push_back(pts[std::size_t(pos)]);
            pts.swap(kept);
        }
        const Mat3 Rt = rotZ(st.heading);
        const Vec3 tt{st.x, st.y, st.z};
        // Read from right to left: the tilts act first, in the scanner's own frame, then the yaw
        // error and the heading. With all errors at zero this equals the true rotation.
        const Mat3 Rp = mat3Mul(mat3Mul(mat3Mul(rotZ(st.heading), rotZ(dyaw)), rotY(tiltY)), rotX(tiltX));
        const Vec3 tp = tt + Vec3{dx, dy, dz};
        // The inverse of a rotation is its transpose, so no general matrix inversion is needed.
        const Mat3 RtT = {Rt[0], Rt[3], Rt[6], Rt[1], Rt[4], Rt[7], Rt[2], Rt[5], Rt[8]};
        for (ScanPoint& p : pts) {
            const Vec3 w{p.x, p.y, p.z};
            // Undoes the true pose and so gives what the scanner itself would have recorded, with
            // the range and angle noise still in it.
            const Vec3 l = mat3Apply(RtT, w - tt);
            Vec3 out;
            // Frame 1 stays at the scanner and leaves the origin out. Frame 2 keeps the true
            // place. Anything else applies the perturbed pose, which moves the whole scan as one
            // rigid body.
            if (P.outputFrame == 1) out = l;
            else if (P.outputFrame == 2) out = w + origin;
            else out = mat3Apply(Rp, l) + tp + origin;
            p.x = out.x;
            p.y = out.y;
            p.z = out.z;
        }
        char nameBuf[160];
        // The index is padded to three digits, so that files sort in station order: station 7
        // starts with scan_007_.
        std::snprintf(nameBuf, sizeof nameBuf, "scan_%03d_%s.las", int(i), st.name.c_str());
        const std::string file = nameBuf, path = folder + "/" + file;
        std::string why;
        if (!writeScanLas(path, pts, &why)) {
            setText(error, why);
            return false;
        }
        written.push_back(path);
        totalPoints += pts.size();
        // Every kind other than room and outside is counted as a doorway.
        if (st.kind == "room") ++roomsN;
        else if (st.kind == "outside") ++outsideN;
        else ++doorsN;

        const Vec3 truePos = tt + origin;
        const double yawDeg = st.heading / deg;
        // In the order csvLine expects, with the angles back in degrees.
        const double err[7] = {dx, dy, dz, dyaw / deg, tiltX / deg, tiltY / deg, rangeScale};
        json += std::string(i ? ",\n" : "") + "    {\"index\": " + std::to_string(i) + ", \"name\": " +
                jsonString(st.name) + ", \"kind\": " + jsonString(st.kind) + ", \"room\": " + std::to_string(st.room) +
                ", \"file\": " + jsonString(file) + ", \"points\": " + std::to_string(pts.size()) + ",\n";
        json += "     \"truePos\": [" + fmt6(truePos.x) + ", " + fmt6(truePos.y) + ", " + fmt6(truePos.z) +
                "], \"trueYawDeg\": " + fmt6(yawDeg) + ", \"rangeScale\": " + fmt6(rangeScale) + ",\n";
        // These are the same poses used on the points above. Up to rounding, the true matrix takes
        // a frame 1 scan to frame 2, and the perturbed one takes it to frame 0.
        json += "     \"worldFromLocalTrue\": " + matrixJson(Rt, tt + origin) + ",\n";
        json += "     \"worldFromLocalPerturbed\": " + matrixJson(Rp, tp + origin) + ",\n";
        json += "     \"poseError\": {\"dx\": " + fmt6(dx) + ", \"dy\": " + fmt6(dy) + ", \"dz\": " + fmt6(dz) +
                ", \"dyawDeg\": " + fmt6(dyaw / deg) + ", \"tiltXDeg\": " + fmt6(tiltX / deg) +
                ", \"tiltYDeg\": " + fmt6(tiltY / deg) + "}}";
        csv += csvLine(int(i), st, file, pts.size(), truePos, yawDeg, err);
    }
    // Releases the last scan's memory before the reference cloud, which may be much larger, is
    // built.
    std::vector<ScanPoint>().swap(pts);
    json += "\n  ]\n}\n";
    std::string why;
    if (!writeTextFile(folder + "/job.json", json, &why) || !writeTextFile(folder + "/scans.csv", csv, &why)) {
        setText(error, why);
        return false;
    }
    bool wroteReference = false, wroteObj = false;
    // From here on a cancel no longer fails the job, because the scans and their truth are
    // complete. It only skips the optional files, and the flags keep these out of the summary.
    if (P.writeReference && !synthCancelled(progress)) {
        synthReport(progress, 0.87f, "Writing world_reference.las...");
        std::vector<ScanPoint> ref;
        sampleReferenceCloud(model, P.referenceSpacing, origin, seed, ref);
        if (!writeScanLas(folder + "/world_reference.las", ref, &why)) {
            setText(error, why);
            return false;
        }
        wroteReference = true;
    }
    if (P.writeObj && !synthCancelled(progress)) {
        synthReport(progress, 0.95f, "Writing world.obj...");
        SynthTextOut obj(folder + "/world.obj");
        if (!obj.open(&why)) {
            setText(error, why);
            return false;
        }
        obj.append("# ZELTA synthetic scan job -- the model (site frame + origin)\n");
        std::string line;
        // Each triangle writes its own three vertices without sharing, which keeps the face
        // numbers below a matter of simple counting.
        for (const ScanTri& t : model.tris)
            for (const Vec3& p : {t.p0, t.p1, t.p2}) {
                line = "v ";
                appendFixed(line, p.x + origin.x, 6);
                line += ' ';
                appendFixed(line, p.y + origin.y, 6);
                line += ' ';
                appendFixed(line, p.z + origin.z, 6);
                line += '\n';
                obj.append(line);
            }
        int previous = -1;
        for (std::size_t i = 0; i < model.tris.size(); ++i) {
            // A new group starts whenever the surface kind changes from one triangle to the next,
            // so a kind that comes back later opens its group again.
            if (model.tris[i].kind != previous) {
                previous = model.tris[i].kind;
                obj.append(std::string("g ") + surfaceInfo(model.tris[i].kind).name + "\n");
            }
            // OBJ counts vertices from 1, so triangle 0 uses 1, 2, 3 and triangle 1 uses 4, 5, 6.
            // This holds only while the triangles are walked in the same order as in the vertex
            // loop.
            obj.append("f " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " +
                       std::to_string(3 * i + 3) + "\n");
        }
        if (!obj.commit(&why)) {
            setText(error, why);
            return false;
        }
        wroteObj = true;
    }
    synthReport(progress, 1.0f, "Done");
    // Holds the paths of the station scans, in station order.
    if (files) *files = written;
    // Indexed by outputFrame. The summary maps unknown values to 0, just as the point loop treats
    // them as the perturbed world.
    static const char* frames[3] = {"perturbed world", "scanner-local", "true world"};
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "Scan job written: %zu stations (%d rooms, %d doorways, %d outside), %zu points in total (about %d "
                  "per station). Model: %zu rooms, %zu doors, %d windows, %d furniture pieces, %zu trees, %zu bushes, "
                  "%zu triangles. Output frame: %s. Truth in job.json / scans.csv%s%s. %.1f s.",
                  S, roomsN, doorsN, outsideN, totalPoints, P.pointsPerScan, model.rooms.size(), model.doors.size(),
                  model.windowCount, model.furnitureCount, model.treeBases.size(), model.bushBases.size(),
                  model.tris.size(), frames[(P.outputFrame == 1 || P.outputFrame == 2) ? P.outputFrame : 0],
                  wroteReference ? ", world_reference.las" : "", wroteObj ? ", world.obj" : "", seconds);
    setText(summary, buf);
    return true;
}

}  // namespace zelt
