/*
 * Checks how flat faces become shaded triangles appended to a frame's vertex list. A build filters
 * faces by layer, fill and object visibility, cuts them to the section slabs, keeps whole faces
 * within the vertex budget, and stores the result in a cache under a key of its inputs. It returns
 * true when it rebuilt and false on a cache hit, but appends to the frame in both cases, so the
 * tests clear the frame wherever they count one build alone. Temporary faces made from closed
 * drawing entities take the same path, and the last tests feed it from the shared state under its
 * locks.
 */
#include "render/face_geometry.h"
#include "render/line_geometry.h"
#include "scene/vr_shared.h"

#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace {

using zelt::ClipSlab;
using zelt::Face;
using zelt::FaceCache;
using zelt::FaceGeometryInputs;
using zelt::LayerInfo;
using zelt::LineVertex;

// Half the length of the summed cross products of neighbouring corners. It works for a flat
// polygon in any plane and either winding, wherever the origin is, and gives 0 for an empty one.
double area(const std::vector<glm::dvec3>& p)
{
    glm::dvec3 s(0.0);
    for (std::size_t i = 0; i < p.size(); ++i) s += glm::cross(p[i], p[(i + 1) % p.size()]);
    return glm::length(s) / 2;
}

// The face lies at z = 0 with height 1, so its area is x1 - x0. It asks for its layer's colour,
// and its alpha of 128 lets the opacity factors show up in the results.
Face square(double x0, double x1, const char* layer = "")
{
    Face f;
    f.vertices = {{x0, 0, 0}, {x1, 0, 0}, {x1, 1, 0}, {x0, 1, 0}};
    f.colour = {100, 200, 40, 128};
    f.colourByLayer = 1;
    zelt::draw::setFixedText(f.layer, layer);
    return f;
}

TEST(ClipPolygonToSlab, KeepsThePartInsideAndDropsDegenerateInput)
{
    const std::vector<glm::dvec3> sq = square(0, 2).vertices;
    std::vector<glm::dvec3> out;
    // The slab keeps x from 0.75 to 1.25, half a unit of a square that is 1 high, so the area is
    // 0.5.
    zelt::clipPolygonToSlab(out, sq, ClipSlab{{1, 0, 0}, 1.0f, 0.25f});
    EXPECT_NEAR(area(out), 0.5, 1e-9);
    for (const glm::dvec3& v : out) EXPECT_TRUE(v.x >= 0.75 - 1e-9 && v.x <= 1.25 + 1e-9) << v.x;

    // The output still holds the previous polygon, so an empty result also shows that the function
    // clears it first.
    zelt::clipPolygonToSlab(out, sq, ClipSlab{{1, 0, 0}, 5.0f, 0.25f});
    EXPECT_TRUE(out.empty()) << "wholly outside";
    zelt::clipPolygonToSlab(out, sq, ClipSlab{{0, 0, 1}, 0.0f, 0.25f});
    EXPECT_NEAR(area(out), 2.0, 1e-9) << "wholly inside";
    // Both points are well inside the slab, so it is the count of corners and not the cut that
    // empties the result.
    zelt::clipPolygonToSlab(out, {{0, 0, 0}, {1, 0, 0}}, ClipSlab{{1, 0, 0}, 0.5f, 10.0f});
    EXPECT_TRUE(out.empty()) << "fewer than three vertices";
}

// Only addresses are stored, so the faces and layers must outlive the inputs, and edits made to
// them later are seen by the next build.
FaceGeometryInputs inputsOf(const std::vector<Face>& faces, const std::vector<LayerInfo>& layers)
{
    FaceGeometryInputs in;
    in.faces = &faces;
    in.faceGeneration = 7;
    in.layers = &layers;
    return in;
}

TEST(FaceTriangles, ShadedColourOpacityLayersAndFilters)
{
    const std::vector<LayerInfo> layers = {{"red", 250, 10, 10, true, false}, {"off", 1, 2, 3, false, false}};
    // Of these and the line added below, only the first and third draw: the second is on a hidden
    // layer, the fourth has no fill and the line has only two corners.
    std::vector<Face> faces = {square(0, 1, "red"), square(2, 3, "off"), square(4, 5), square(6, 7)};
    faces[2].colourByLayer = 0;
    faces[3].fill = 0;  // hatch only: no triangles
    Face line;
    line.vertices = {{0, 0, 0}, {1, 1, 1}};
    faces.push_back(line);
    FaceGeometryInputs in = inputsOf(faces, layers);
    in.faceOpacity = 0.5f;
    in.xray = true;
    in.cloudOrigin[0] = 10;
    FaceCache cache;
    // Three vertices already in the frame show that the build appends, so the first face starts at
    // index 3 and the second at index 9.
    std::vector<LineVertex> frame(3);
    ASSERT_TRUE(zelt::buildFaceTriangles(in, cache, frame));
    ASSERT_EQ(frame.size(), 3u + 12u) << "two visible filled squares, two triangles each, after what was there";
    // The light's share for a face looking straight up: the normalised z is about 0.862, times
    // 0.65 plus 0.35 gives about 0.910. The layer's red of 250 is then stored as 227.
    const double shade = std::fabs(glm::normalize(glm::dvec3(0.3, 0.4, 0.85)).z) * 0.65 + 0.35;
    EXPECT_EQ(frame[3].r, std::uint8_t(250 * shade)) << "layer colour";
    EXPECT_EQ(frame[3].g, std::uint8_t(10 * shade));
    // The face's alpha is multiplied by the opacity and by a further 0.3 for x-ray: 128 * 0.5 *
    // 0.3 is 19.2, stored as 19.
    EXPECT_EQ(frame[3].a, std::uint8_t(128 * 0.5 * 0.3));
    EXPECT_EQ(frame[9].r, std::uint8_t(100 * shade)) << "own colour";
    EXPECT_NEAR(frame[9].x, 4 - 10, 1e-6) << "relative to the cloud origin";

    std::unordered_set<std::uint32_t> hidden{5};
    faces[0].objectId = 5;
    faces[2].objectId = 0;
    // In mode 0 the face of object 5 goes and the face with no object stays, which leaves one
    // square.
    in.visibility = {0, &hidden};
    frame.clear();
    zelt::buildFaceTriangles(in, cache, frame);
    EXPECT_EQ(frame.size(), 6u) << "mode 0 hides the listed object";
    in.visibility = {1, &hidden};
    frame.clear();
    zelt::buildFaceTriangles(in, cache, frame);
    // Both faces are gone here: one is listed and the other has object 0.
    EXPECT_EQ(frame.size(), 0u) << "mode 1 also hides faces of no object";
}

TEST(FaceTriangles, CachedByKeyAndRebuiltOnChange)
{
    const std::vector<LayerInfo> layers;
    std::vector<Face> faces = {square(0, 1)};
    FaceGeometryInputs in = inputsOf(faces, layers);
    std::unordered_set<std::uint32_t> a{1, 2, 3, 4, 5, 6, 7, 8, 9}, b;
    // The same nine numbers go in backwards, so the two sets may iterate in different orders. The
    // key must not depend on that order, or equal sets would force rebuilds.
    for (std::uint32_t id : {9, 8, 7, 6, 5, 4, 3, 2, 1}) b.insert(id);
    in.visibility.hidden = &a;
    FaceCache cache;
    std::vector<LineVertex> frame;
    EXPECT_TRUE(zelt::buildFaceTriangles(in, cache, frame));
    frame.clear();
    EXPECT_FALSE(zelt::buildFaceTriangles(in, cache, frame)) << "same inputs: a cache hit";
    EXPECT_EQ(frame.size(), 6u) << "a hit still fills the frame";
    in.visibility.hidden = &b;
    EXPECT_FALSE(zelt::buildFaceTriangles(in, cache, frame)) << "the same hidden set, built in another order";

    struct Change {
        const char* what;
        void (*apply)(FaceGeometryInputs&, std::vector<Face>&);
    };
    // Static, because the changes below are plain function pointers and their lambdas cannot
    // capture a local.
    static std::vector<ClipSlab> slab{ClipSlab{{1, 0, 0}, 0.5f, 0.1f}};
    // The changes add up from one to the next. The vertex moves by 1e-9, which is lost when 1 +
    // 1e-9 is stored as a float, so the key has to be made from the double coordinates. Vertex and
    // colour change without a new generation and must still be noticed.
    const Change changes[] = {
        {"generation", [](FaceGeometryInputs& i, std::vector<Face>&) { ++i.faceGeneration; }},
        {"vertex", [](FaceGeometryInputs&, std::vector<Face>& f) { f[0].vertices[1].x += 1e-9; }},
        {"colour", [](FaceGeometryInputs&, std::vector<Face>& f) { f[0].colour[1] ^= 1; }},
        {"opacity", [](FaceGeometryInputs& i, std::vector<Face>&) { i.faceOpacity = 0.9f; }},
        {"x-ray", [](FaceGeometryInputs& i, std::vector<Face>&) { i.xray = !i.xray; }},
        {"slab", [](FaceGeometryInputs& i, std::vector<Face>&) { i.slabs = &slab; }},
        {"origin", [](FaceGeometryInputs& i, std::vector<Face>&) { i.cloudOrigin[2] = 1; }},
        {"mode", [](FaceGeometryInputs& i, std::vector<Face>&) { i.visibility.mode = 1 - i.visibility.mode; }},
    };
    for (const Change& c : changes) {
        c.apply(in, faces);
        frame.clear();
        EXPECT_TRUE(zelt::buildFaceTriangles(in, cache, frame)) << c.what;
    }
}

TEST(FaceTriangles, AFaceAcrossTwoSlabsIsDrawnOncePerSlab)
{
    const std::vector<LayerInfo> layers;
    std::vector<Face> faces = {square(0, 4)};
    // The slabs keep x from 0.5 to 1.5 and from 2.75 to 3.25. Each piece is a rectangle of two
    // triangles, so the face gives 12 vertices, with areas 1.0 and 0.5.
    const std::vector<ClipSlab> slabs = {ClipSlab{{1, 0, 0}, 1.0f, 0.5f}, ClipSlab{{1, 0, 0}, 3.0f, 0.25f}};
    FaceGeometryInputs in = inputsOf(faces, layers);
    in.slabs = &slabs;
    FaceCache cache;
    std::vector<LineVertex> frame;
    zelt::buildFaceTriangles(in, cache, frame);
    ASSERT_EQ(frame.size(), 12u);
    double covered = 0;
    for (std::size_t t = 0; t < frame.size(); t += 3) {
        const glm::dvec3 p[3] = {{frame[t].x, frame[t].y, frame[t].z},
                                 {frame[t + 1].x, frame[t + 1].y, frame[t + 1].z},
                                 {frame[t + 2].x, frame[t + 2].y, frame[t + 2].z}};
        covered += glm::length(glm::cross(p[1] - p[0], p[2] - p[0])) / 2;
        // The first six vertices belong to the first slab, so the pieces come out in the order of
        // the slab list.
        const double lo = t < 6 ? 0.5 : 2.75, hi = t < 6 ? 1.5 : 3.25;
        for (const glm::dvec3& v : p) EXPECT_TRUE(v.x >= lo - 1e-6 && v.x <= hi + 1e-6) << v.x;
    }
    EXPECT_NEAR(covered, 1.0 + 0.5, 1e-6);
}

TEST(FaceTriangles, WholeFacesBeyondTheLineLayerBudgetAreDropped)
{
    const std::vector<LayerInfo> layers;
    std::vector<Face> faces = {square(0, 1), square(2, 3)};
    faces[1].vertices.pop_back();  // a triangle: 3 vertices
    FaceGeometryInputs in = inputsOf(faces, layers);
    FaceCache cache;
    // Room is left for 4 vertices. The square is left out whole, and the build goes on to try the
    // triangle after it.
    std::vector<LineVertex> frame(zelt::kLineVertexCap - 4);
    EXPECT_TRUE(zelt::buildFaceTriangles(in, cache, frame));
    EXPECT_EQ(frame.size(), zelt::kLineVertexCap - 1) << "the square (6) does not fit, the triangle (3) does";
    // Now there is room for 2, less than the 3 cached vertices, so the cache cannot simply be
    // appended although no input has changed.
    frame.resize(zelt::kLineVertexCap - 2);
    EXPECT_TRUE(zelt::buildFaceTriangles(in, cache, frame)) << "the cached faces no longer fit: rebuilt";
    EXPECT_EQ(frame.size(), zelt::kLineVertexCap - 2);
    frame.clear();
    // The cache was built under a tight budget and lacks faces. With an empty frame it has to be
    // rebuilt, or they would stay missing: 6 + 3 vertices.
    EXPECT_TRUE(zelt::buildFaceTriangles(in, cache, frame));
    EXPECT_EQ(frame.size(), 9u);
}

// Enough faces for the triangles to be made in runs on several threads: the frame holds the faces' own triangles,
// each face's made alone, in the list's order, with and without section slabs, and within the budget.
TEST(FaceTriangles, ManyFacesGiveEachFacesOwnTrianglesInOrder)
{
    const std::vector<LayerInfo> layers = {LayerInfo{"shown", 10, 20, 30, true, false},
                                           LayerInfo{"off", 1, 2, 3, false, false}};
    std::vector<Face> faces;
    for (int i = 0; i < 60000; ++i) {
        // The different remainders mix every kind of face along the list: hidden, layered or
        // without a layer, of varying width, with three, four or five corners, filled or not. Runs
        // given to different threads then yield different numbers of vertices, which would expose
        // a wrong offset when they are joined.
        Face f = square(i * 0.01, i * 0.01 + 0.5 + (i % 7) * 0.1, i % 5 == 0 ? "off" : i % 3 ? "shown" : "");
        if (i % 4 == 1) f.vertices.pop_back();                                       // a triangle
        if (i % 4 == 2) f.vertices.insert(f.vertices.begin() + 2, {i * 0.01 + 0.2, 0.4, 0.3 * (i % 3)});  // bent
        // The casts wrap at 256, so neighbouring faces differ in colour and a swapped pair would
        // be noticed.
        f.colour = {std::uint8_t(i), std::uint8_t(i * 7), std::uint8_t(i * 13), std::uint8_t(100 + i % 100)};
        f.colourByLayer = std::uint8_t(i % 2);
        f.fill = std::uint8_t(i % 11 != 0);
        faces.push_back(f);
    }
    // The first slab keeps x from 50 to 150, and the second is tilted between y and z. The empty
    // list cuts nothing.
    const std::vector<ClipSlab> none, slabs = {ClipSlab{{1, 0, 0}, 100.0f, 50.0f}, ClipSlab{{0, 1, 0.2f}, 0.5f, 0.2f}};
    for (const std::vector<ClipSlab>* cut : {&none, &slabs}) {
        SCOPED_TRACE(cut->size());
        FaceGeometryInputs in = inputsOf(faces, layers);
        in.slabs = cut;
        FaceCache cache;
        std::vector<LineVertex> frame(5);
        zelt::buildFaceTriangles(in, cache, frame);
        // The same five leading vertices as in the frame, so both lists can be compared from the
        // start.
        std::vector<LineVertex> oneByOne(5);
        for (const Face& f : faces) {
            const std::vector<Face> alone = {f};
            FaceGeometryInputs one = inputsOf(alone, layers);
            one.slabs = cut;
            // A new cache for each face, so that no result is carried over from the face before.
            FaceCache own;
            zelt::buildFaceTriangles(one, own, oneByOne);
        }
        // Makes sure there is plenty to compare, so the test cannot pass on empty or tiny lists.
        ASSERT_GT(oneByOne.size(), 100000u);
        ASSERT_EQ(frame.size(), oneByOne.size());
        EXPECT_EQ(std::memcmp(frame.data(), oneByOne.data(), frame.size() * sizeof(LineVertex)), 0);
    }
    // With room for a third of them after what the frame holds: each face is kept where it fits in what is left,
    // in order, a later smaller one after a larger one left out.
    std::vector<std::vector<LineVertex>> own;
    std::size_t all = 0;
    for (const Face& f : faces) {
        const std::vector<Face> alone = {f};
        FaceCache c;
        own.emplace_back();
        zelt::buildFaceTriangles(inputsOf(alone, layers), c, own.back());
        all += own.back().size();
    }
    const std::size_t room = all / 3;
    // The reference is a plain loop over the faces' own triangles: add a face if it fits,
    // otherwise try the next. The threaded build has to make the same choices, although what fits
    // depends on all the faces before.
    std::vector<LineVertex> expected(zelt::kLineVertexCap - room);
    for (const std::vector<LineVertex>& t : own)
        if (expected.size() + t.size() <= zelt::kLineVertexCap) expected.insert(expected.end(), t.begin(), t.end());
    FaceCache cache;
    std::vector<LineVertex> frame(zelt::kLineVertexCap - room);
    zelt::buildFaceTriangles(inputsOf(faces, layers), cache, frame);
    EXPECT_TRUE(cache.dropped);
    ASSERT_EQ(frame.size(), expected.size());
    EXPECT_EQ(std::memcmp(frame.data(), expected.data(), frame.size() * sizeof(LineVertex)), 0);
}

TEST(TemporaryFaces, FilledClosedEntitiesWithTheirColourAndTheSegmentLimit)
{
    zelt::draw::Drawing d;
    const std::uint32_t centre = d.createPoint({0, 0, 0});
    const std::uint32_t circle = d.addCircle(centre, 1, {0, 0, 1}, "L");
    d.findEntity(circle)->fl = 1;
    // With the by-layer bit cleared the circle's own rgba counts, including its alpha of 40. The
    // next circle keeps the bit and takes the layer's colour.
    d.findEntity(circle)->f &= ~zelt::draw::kEntityColourByLayer;
    d.findEntity(circle)->rgba = {1, 2, 3, 40};
    const std::uint32_t byLayer = d.addCircle(centre, 2, {0, 0, 1}, "L");
    d.findEntity(byLayer)->fl = 1;
    const std::uint32_t onHidden = d.addCircle(centre, 3, {0, 0, 1}, "H");
    d.findEntity(onHidden)->fl = 1;
    // One outline at the segment limit and one just over it, each at its own height. A closed
    // outline has as many segments as points, so 20000 is still accepted and 20001 is not.
    for (std::size_t n : {20000u, 20001u}) {
        std::vector<std::uint32_t> ids;
        for (std::size_t i = 0; i < n; ++i) {
            const double a = 2 * M_PI * double(i) / double(n);
            ids.push_back(d.createPoint({10 + std::cos(a), std::sin(a), double(n)}));
        }
        d.findEntity(d.addPolyline(ids, true, "L"))->fl = 1;
    }
    const std::vector<LayerInfo> layers = {{"L", 9, 8, 7, true, false}, {"H", 0, 0, 0, false, false}};
    const std::vector<Face> faces = zelt::temporaryFaces(d, layers);
    // Five entities went in and two are left out; the rest keep the order in which they were
    // added.
    ASSERT_EQ(faces.size(), 3u) << "the hidden layer's circle and the 20,001-segment outline are left out";
    EXPECT_EQ(faces[0].colour, (zelt::draw::Rgba{1, 2, 3, 40})) << "the entity's own colour";
    EXPECT_EQ(faces[1].colour, (zelt::draw::Rgba{9, 8, 7, 255})) << "the layer's colour, the entity's alpha";
    EXPECT_EQ(faces[0].layer[0], '\0');
    EXPECT_EQ(faces[2].vertices.size(), 20000u);

    std::vector<Face> none;
    // The normal face list is empty, so everything in the frame comes from the temporary faces.
    FaceGeometryInputs in;
    in.faces = &none;
    in.temporaryFaces = &faces;
    in.layers = &layers;
    FaceCache cache;
    std::vector<LineVertex> frame;
    zelt::buildFaceTriangles(in, cache, frame);
    EXPECT_GT(frame.size(), 3u * 40);
    // The first circle comes first, and its alpha arrives unchanged because opacity and x-ray are
    // left at their defaults.
    EXPECT_EQ(frame[0].a, 40);
}

TEST(FaceTriangles, FromTheSharedStateUnderItsLocks)
{
    zelt::VrShared vr;
    {
        // Faces and revision change under the same lock, so a reader holding it sees them in step.
        std::lock_guard lock(vr.facesMutex);
        vr.faces = {square(0, 1)};
        ++vr.facesRevision;
    }
    vr.editDrawing([](zelt::draw::Drawing& d) {
        const std::uint32_t c = d.createPoint({5, 5, 0});
        d.findEntity(d.addCircle(c, 1, {0, 0, 1}, "0"))->fl = 1;
        return true;
    });
    const std::vector<LayerInfo> layers = vr.copyLayers();
    // The temporary faces are made first, from the drawing and a copy of the layers, and passed in
    // as input. The face list stays unset because the append call takes it from the shared state.
    const std::vector<Face> temporary = zelt::sharedTemporaryFaces(vr, layers);
    ASSERT_EQ(temporary.size(), 1u);
    FaceGeometryInputs in;
    in.temporaryFaces = &temporary;
    in.layers = &layers;
    FaceCache cache;
    std::vector<LineVertex> frame;
    EXPECT_TRUE(zelt::appendSharedFaceTriangles(vr, in, cache, frame));
    EXPECT_GT(frame.size(), 6u) << "the shared square and the filled circle";
    frame.clear();
    EXPECT_FALSE(zelt::appendSharedFaceTriangles(vr, in, cache, frame));
    ++vr.facesRevision;
    // The frame is not cleared here, as only the return value matters: a moved revision alone must
    // cause a rebuild.
    EXPECT_TRUE(zelt::appendSharedFaceTriangles(vr, in, cache, frame)) << "the face generation moved";
}

TEST(FaceTriangles, AHiddenObjectsFacesAndThoseOfObjectsInsideItAreLeftOut)
{
    // A source hidden by its flag (a modifier's result stands in for it), an object inside it, one shown beside.
    zelt::VrShared vr;
    std::uint32_t source = 0, inner = 0, shown = 0;
    vr.editDrawing([&](zelt::draw::Drawing& d) {
        auto object = [&](double x, const char* name, const std::vector<std::uint32_t>& objects) {
            const std::uint32_t line = d.addLine(d.createPoint({x, 0, 0}), d.createPoint({x + 1, 0, 0}));
            return d.createObject({line}, {}, name, {x, 0, 0}, nullptr, objects);
        };
        // The inner object has to exist first, because its id goes into the source's list of
        // objects.
        inner = object(0, "Inner", {});
        source = object(2, "Source", {inner});
        shown = object(4, "Result", {});
        // Only the source gets the flag. The inner object's own flags are untouched, so it can be
        // hidden only by following the source's contents.
        d.findObject(source)->f |= zelt::draw::kObjectHidden;
        return true;
    });
    ASSERT_NE(inner, 0u);
    ASSERT_NE(source, 0u);
    ASSERT_NE(shown, 0u);
    std::vector<Face> faces = {square(0, 1), square(2, 3), square(4, 5)};
    faces[0].objectId = inner;
    faces[1].objectId = source;
    faces[2].objectId = shown;
    std::unordered_set<std::uint32_t> hidden;
    {
        // Both locks are held while the hidden set is collected from the shared state. The set is
        // a copy, so the build below can use it after they are released.
        std::lock_guard edit(vr.editMutex);
        std::lock_guard state(vr.stateMutex);
        hidden = zelt::hiddenForFaces(vr);
    }
    const std::vector<LayerInfo> layers;
    FaceGeometryInputs in = inputsOf(faces, layers);
    // In mode 0 the listed objects are hidden. With inner and source both in the set, only the
    // square from x = 4 to 5 is left.
    in.visibility = {0, &hidden};
    FaceCache cache;
    std::vector<LineVertex> frame;
    ASSERT_TRUE(zelt::buildFaceTriangles(in, cache, frame));
    ASSERT_EQ(frame.size(), 6u) << "only the shown object's square";
    for (const LineVertex& v : frame) EXPECT_GE(v.x, 4.0f - 1e-4f);
}

}  // namespace
