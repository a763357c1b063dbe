/*
 * Moves the vertices of an edited mesh to where a sampled point cloud puts them, or onto a plane
 * fitted through the vertices themselves. Both operators read the positions from the drawing, ask
 * the sampler for one box that covers their searches, work out the new positions, write them to
 * the drawing's points and then refresh the object's faces from those points. The plane fit serves
 * the two flattening modes. When no ray meets the cloud, the extruded geometry is still in the
 * drawing for the caller to undo, whereas the vertex operator fails before it writes anything.
 */
#include "model/mesh_cloud_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>

#include "model/mesh_ops.h"
#include "scene/drawing.h"

namespace zelt::mesh {
namespace {

// Metres along and around the ray. The failure text below names the 50 m reach in words, so the
// two have to change together.
constexpr double kRayStart = 0.02, kRayReach = 50.0, kRayRadius = 0.05;

// An unknown id reads as the origin; the loops that write positions back look the id up again and
// skip it.
glm::dvec3 positionOf(const draw::Drawing& drawing, std::uint32_t id)
{
    const draw::DrawPoint* p = drawing.findPoint(id);
    return p ? p->p : glm::dvec3(0.0);
}

// Faces of the object whose corners are all known points follow them again.
void refreshObjectFaces(const draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId)
{
    for (Face& f : faces)
        if (f.objectId == objectId && f.vertices.size() == f.cornerPointIds.size()) refreshFace(drawing, f);
}

void growBox(glm::dvec3& lo, glm::dvec3& hi, const glm::dvec3& p)
{
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
}

// Every k-th of the points, starting with the first, so that about `cap` stay.
void appendThinned(std::vector<glm::dvec3>& out, const std::vector<glm::dvec3>& points, std::size_t cap)
{
    // With a cap of 2000, 1999 points give k = 1 and all stay, while 5000 give k = 3 and 1667
    // stay.
    const std::size_t k = points.size() / cap + 1;
    for (std::size_t i = 0; i < points.size(); i += k) out.push_back(points[i]);
}

}  // namespace

Result extrudeToCloud(const ExtrudeToCloud& args, draw::Drawing& drawing, std::vector<Face>& faces,
                      std::uint32_t objectId)
{
    Result result;
    extrude(result, drawing, faces, objectId, args.faceIndices, args.edges, args.vertices);
    if (!result.ok) return result;
    // The fallback is used as given, so it must have unit length for the reach and the hit
    // distances to be true lengths.
    const glm::dvec3 d = glm::length(result.normal) > 1e-9 ? glm::normalize(result.normal) : args.fallbackDirection;
    const std::size_t n = result.vertices.size();
    std::vector<glm::dvec3> starts(n);
    // The inverted box takes the first point as both of its corners.
    glm::dvec3 lo(1e300), hi(-1e300), centre(0.0);
    for (std::size_t i = 0; i < n; ++i) {
        starts[i] = positionOf(drawing, result.vertices[i]);
        centre += starts[i];
        growBox(lo, hi, starts[i]);
        // The far end of each ray belongs to the box too, or the sample would lack the cloud the
        // ray is meant to meet.
        growBox(lo, hi, starts[i] + kRayReach * d);
    }
    if (n > 0) centre /= double(n);
    std::shared_ptr<const gen::CloudSample> sample;
    if (args.sampler && n > 0) sample = args.sampler(lo, hi);
    // A corner traced along a wall grazes the wall's points from its very start; each ray therefore sets out
    // a little inside the outline (moved across the direction only, so its distance along it is the corner's).
    std::vector<double> t(n, -1.0), hits;
    for (std::size_t i = 0; i < n && sample; ++i) {
        glm::dvec3 inward = centre - starts[i];
        // Taking out the part along d leaves a shift square to the ray, so a hit distance counts
        // from the corner as well as from the shifted origin.
        inward -= d * glm::dot(inward, d);
        const double span = glm::length(inward);
        // The shift is 0.1, or less where the centre is nearer: a corner 0.5 from the centre moves
        // a fifth of the way, one 0.06 away moves right to it. A corner on the centre's axis has
        // no inward direction and stays, which also avoids dividing by zero.
        const glm::dvec3 origin = span > 1e-12 ? starts[i] + inward * (std::min(span, kRayRadius + 0.05) / span) : starts[i];
        double hit = 0.0;
        if (sample->rayHit(origin, d, kRayStart, kRayReach, kRayRadius, hit)) {
            t[i] = hit;
            hits.push_back(hit);
        }
    }
    if (hits.empty()) {
        result.ok = false;
        result.message = args.lengths("Extrude to the cloud: no cloud along the normal within 50 m");
        return result;
    }
    std::sort(hits.begin(), hits.end());
    // The median keeps a few stray hits from pulling the whole face; for an even count it is the
    // upper of the two middle ones, so 2.0 and 2.4 give 2.4.
    const double middle = hits[hits.size() / 2];
    // Distances are laid off from the corner itself, not from the shifted origin. A corner without
    // a hit takes the median even when flat is off.
    for (std::size_t i = 0; i < n; ++i)
        if (draw::DrawPoint* p = drawing.findPoint(result.vertices[i]))
            p->p = starts[i] + d * (args.flat || t[i] < 0.0 ? middle : t[i]);
    refreshObjectFaces(drawing, faces, objectId);
    if (args.report) {
        *args.report = args.lengths.format("Extruded to the cloud: %.3f m (%zu of %zu corners met it)", middle,
                                           hits.size(), n);
    }
    return result;
}

Result ontoCloud(const OntoCloud& args, draw::Drawing& drawing, std::vector<Face>& faces, std::uint32_t objectId)
{
    Result result;
    std::vector<glm::dvec3> positions;
    glm::dvec3 lo(1e300), hi(-1e300);
    for (std::uint32_t id : args.vertices) {
        positions.push_back(positionOf(drawing, id));
        growBox(lo, hi, positions.back());
    }
    std::shared_ptr<const gen::CloudSample> sample;
    // The margin of 0.6 exceeds both search radii used below, 0.5 and 0.3, so neighbours of the
    // outermost vertices are in the sample.
    if (args.mode != FlattenToOwnPlane && args.sampler && !positions.empty())
        sample = args.sampler(lo - glm::dvec3(0.6), hi + glm::dvec3(0.6));
    const gen::CloudSample empty;
    // Without a sample the searches run on an empty cloud and end in the ordinary failure texts;
    // the reference stays valid because both candidates live until the return.
    const gen::CloudSample& cloud = sample ? *sample : empty;
    std::string report;
    if (args.mode == OntoNearestCloudPoint) {
        std::size_t moved = 0;
        for (glm::dvec3& p : positions) {
            glm::dvec3 q;
            // A vertex with no cloud point in reach keeps its position, and one moved vertex is
            // enough for success.
            if (cloud.nearest(p, 0.5, q)) {
                p = q;
                ++moved;
            }
        }
        if (moved == 0) {
            result.message = args.lengths("Onto the cloud: no cloud point within 0.5 m");
            return result;
        }
        report = std::to_string(moved) + " vertices put onto the cloud";
    } else {
        std::vector<glm::dvec3> fit;
        if (args.mode == FlattenToOwnPlane) {
            fit = positions;
        } else {
            std::vector<glm::dvec3> round;
            for (const glm::dvec3& p : positions) {
                round.clear();
                cloud.gather(p, 0.3, round);
                // Thinning goes vertex by vertex, so a densely scanned spot cannot outweigh the
                // others by much. A cloud point near two vertices may enter the fit twice.
                appendThinned(fit, round, 2000);
            }
        }
        glm::dvec3 c, nrm;
        if (!fitPlane(fit, c, nrm)) {
            result.message = args.mode == FlattenToOwnPlane ? "Flatten: the vertices lie in a line"
                                                            : "Flatten: too little cloud round the vertices";
            return result;
        }
        if (args.mode == FlattenToCloudPlane) {
            double sum = 0.0;
            for (const glm::dvec3& q : fit) sum += glm::dot(q - c, nrm) * glm::dot(q - c, nrm);
            const double rms = std::sqrt(sum / double(fit.size()));
            std::vector<glm::dvec3> near;
            // The second fit leaves out points beyond twice the rms distance, such as furniture on
            // a floor. The small constant keeps rounding from rejecting points when the rms is
            // almost zero.
            for (const glm::dvec3& q : fit)
                if (std::abs(glm::dot(q - c, nrm)) <= 2.0 * rms + 0.0001) near.push_back(q);
            glm::dvec3 c2, n2;
            // If the remaining points give no plane, the first fit stands.
            if (fitPlane(near, c2, n2)) {
                c = c2;
                nrm = n2;
            }
        }
        // Each vertex moves along the normal alone, so its place within the plane is kept.
        for (glm::dvec3& p : positions) p -= nrm * glm::dot(p - c, nrm);
        char text[160];
        std::snprintf(text, sizeof text, "Flattened %zu vertices onto %s (normal %.3f %.3f %.3f)", positions.size(),
                      args.mode == FlattenToOwnPlane ? "their plane" : "the cloud's plane", nrm.x, nrm.y, nrm.z);
        report = text;
    }
    for (std::size_t i = 0; i < args.vertices.size(); ++i)
        if (draw::DrawPoint* p = drawing.findPoint(args.vertices[i])) p->p = positions[i];
    refreshObjectFaces(drawing, faces, objectId);
    if (args.report) *args.report = report;
    result.ok = true;
    result.message.clear();
    return result;
}

bool fitPlane(const std::vector<glm::dvec3>& points, glm::dvec3& point, glm::dvec3& normal)
{
    if (points.size() < 3) return false;
    glm::dvec3 c(0.0);
    for (const glm::dvec3& q : points) c += q;
    c /= double(points.size());
    glm::dmat3 S(0.0);
    for (const glm::dvec3& q : points) S += glm::outerProduct(q - c, q - c);
    // Power iteration: repeated multiplication turns e towards the direction of largest spread. A
    // product of almost no length leaves e as it was, so a zero matrix returns the start vector.
    auto iterate = [](const glm::dmat3& M, glm::dvec3 e) {
        for (int k = 0; k < 80; ++k) {
            const glm::dvec3 next = M * e;
            const double length = glm::length(next);
            if (length > 1e-18) e = next / length;
        }
        return e;
    };
    const glm::dvec3 e1 = iterate(S, glm::normalize(glm::dvec3(1.0, 0.31, 0.17)));
    glm::dvec3 start = glm::cross(e1, glm::dvec3(0.0, 0.0, 1.0));
    // When e1 runs along z the cross product vanishes; this replacement is then a unit vector
    // along x.
    start = glm::length(start) > 1e-18 ? glm::normalize(start) : glm::dvec3(-e1.z, 0.0, e1.x);
    // P strips the e1 part after every multiplication, so the second iteration finds the widest
    // spread square to e1 instead of e1 again.
    const glm::dmat3 P = glm::dmat3(1.0) - glm::outerProduct(e1, e1);
    const glm::dvec3 e2 = iterate(P * S, start);
    const glm::dvec3 n = glm::cross(e1, e2);
    if (glm::length(n) < 1e-9) return false;
    // This is the summed squared spread along e2. It catches points on one line, and also
    // coinciding points, for which e1 and e2 are merely the start vectors and pass the test above.
    if (glm::dot(e2, S * e2) < 1e-14) return false;
    point = c;
    // The sign follows from the iterations, so the normal may point to either side of the plane.
    normal = n / glm::length(n);
    return true;
}

}  // namespace zelt::mesh
