// A frozen face list packs its faces (shared corners once, shared fields once, a normal its corners give not at
// all) and reads back exactly the faces it was made from, to the bit, and says whether a live list still equals it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "scene/face_list.h"
#include "scene/polygon.h"

namespace zelt {
namespace {

Face faceAt(std::vector<glm::dvec3> corners, std::vector<std::uint32_t> ids, const char* layer = "0")
{
    Face f;
    f.vertices = std::move(corners);
    f.cornerPointIds = ids;
    std::snprintf(f.layer, sizeof f.layer, "%s", layer);
    return f;
}

// Equal to the bit: identicalFace compares positions as numbers, which cannot tell -0.0 from 0.0.
bool sameBits(const std::vector<Face>& a, const std::vector<Face>& b)
{
    if (!identicalFaces(a, b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(a[i].vertices.data(), b[i].vertices.data(), a[i].vertices.size() * sizeof(glm::dvec3)) != 0)
            return false;
    return true;
}

// Two triangles of a mesh sharing the edge between points 2 and 3.
std::vector<Face> twoTriangles()
{
    return {faceAt({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {1, 2, 3}), faceAt({{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {2, 4, 3})};
}

TEST(FaceList, ReadsBackEveryFaceAsItWasHandedIn)
{
    struct Case {
        const char* what;
        std::vector<Face> faces;
    };
    std::vector<Case> cases;
    cases.push_back({"no faces", {}});
    cases.push_back({"a mesh whose faces share corners", twoTriangles()});
    {
        std::vector<Face> moved = twoTriangles();
        moved[1].vertices[2].z = 0.5;  // the second face's corner at point 3 left the point's place
        cases.push_back({"a shared point whose corners differ", moved});
    }
    {
        std::vector<Face> signs = twoTriangles();
        signs[0].vertices[0] = {-0.0, 0.0, -0.0};
        signs[1].vertices[1] = {0.0, -0.0, 0.0};
        signs[1].cornerPointIds[1] = 1;  // the same point at 0.0 and at -0.0
        cases.push_back({"zeros of both signs at one point", signs});
    }
    cases.push_back({"corners without point ids", {faceAt({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {})}});
    cases.push_back({"fewer ids than corners, and ids without corners",
                     {faceAt({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {7, 8}), faceAt({}, {9}), faceAt({}, {}),
                      faceAt({{5, 5, 5}, {6, 5, 5}, {6, 6, 5}}, {10, 11, 12})}});
    cases.push_back({"ids far apart",
                     {faceAt({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {7, 4'000'000'000u, 7}),
                      faceAt({{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {7, 7, 4'000'000'000u})}});
    {
        std::vector<Face> layers = {faceAt({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {1, 2, 3}, "walls"),
                                    faceAt({{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {1, 3, 4}, "roof"),
                                    faceAt({{0, 0, 1}, {1, 1, 1}, {0, 1, 1}}, {5, 6, 7}, "walls")};
        std::memcpy(layers[2].layer, "walls\0x", 7);  // a byte after the name's end tells the two apart
        cases.push_back({"layers in turn, one with bytes after its end", layers});
    }
    {
        Face given = faceAt({{0, 0, 0}, {1, 0, 0.3}, {0, 1, 0.7}}, {1, 2, 3});
        given.normal = newellNormal(given.vertices);
        Face own = given;
        own.normal = -given.normal;
        cases.push_back({"a normal its corners give, and one of its own", {given, own}});
    }
    {
        Face f = faceAt({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {1, 2, 3});
        f.normal = {0.6, 0.0, 0.8};
        f.colour = {1, 2, 3, 4};
        f.hatchSpacing = 0.5f;
        f.hatchAngle = 30.0f;
        f.outline = 1;
        f.objectId = 42;
        f.fill = 0;
        f.hatch = 2;
        f.colourByLayer = 0;
        cases.push_back({"every field away from its default", {f}});
    }
    {
        // More faces than one pass takes alone, of thousands of styles met again out of their runs, on shared
        // points, some with a normal of their own.
        std::vector<Face> many;
        for (std::uint32_t i = 0; i < 140'000; ++i) {
            const std::uint32_t point = (i * 7919u) % 30'000u;
            const double x = double(point % 100), y = double(point / 100);
            Face f = faceAt({{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}}, {point, point + 1, point + 101});
            f.objectId = (i / 3) % 5'000u;
            f.colour[0] = std::uint8_t(i % 7);
            f.normal = i % 11 == 0 ? glm::dvec3(0, 1, 0) : newellNormal(f.vertices);
            many.push_back(std::move(f));
        }
        cases.push_back({"many faces of many styles out of their runs", std::move(many)});
    }
    for (const Case& c : cases) {
        const FaceList list(c.faces);
        EXPECT_EQ(list.size(), c.faces.size()) << c.what;
        EXPECT_TRUE(sameBits(list.faces(), c.faces)) << c.what;
        EXPECT_TRUE(list.holds(c.faces)) << c.what;
        for (std::size_t i = 0; i < c.faces.size(); ++i)
            EXPECT_TRUE(sameBits({list.face(i)}, {c.faces[i]})) << c.what << ", face " << i;
    }
}

// Whatever field of whichever face differs, including a corner that faces share in the pool, the list no longer
// holds the live faces (an undo step would otherwise keep a list that is not the faces it saw).
TEST(FaceList, HoldsOnlyTheFacesItWasMadeFrom)
{
    struct Change {
        const char* what;
        std::function<void(std::vector<Face>&)> change;
    };
    const Change changes[] = {
        {"a shared corner moved in one face", [](auto& f) { f[1].vertices[0].y = 1e-9; }},
        {"a corner added", [](auto& f) { f[0].vertices.push_back({2, 2, 2}); }},
        {"a point id changed", [](auto& f) { f[1].cornerPointIds[2] = 5; }},
        {"the point ids dropped", [](auto& f) { f[0].cornerPointIds.clear(); }},
        {"one point id fewer", [](auto& f) { f[0].cornerPointIds.pop_back(); }},
        {"a byte after the layer's end", [](auto& f) { f[0].layer[20] = 'x'; }},
        {"the normal", [](auto& f) { f[1].normal.z = -1.0; }},
        {"the colour", [](auto& f) { f[0].colour[3] = 9; }},
        {"the hatch", [](auto& f) { f[1].hatch = 1; }},
        {"the object", [](auto& f) { f[1].objectId = 3; }},
        {"a face more", [](auto& f) { f.push_back(f[0]); }},
        {"the order", [](auto& f) { std::swap(f[0], f[1]); }},
    };
    const std::vector<Face> made = twoTriangles();
    const FaceList list(made);
    for (const Change& c : changes) {
        std::vector<Face> live = made;
        c.change(live);
        EXPECT_FALSE(list.holds(live)) << c.what;
    }
    const std::vector<Face> apart = {faceAt({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {7, 8})};
    std::vector<Face> live = apart;
    live[0].cornerPointIds[1] = 9;
    EXPECT_FALSE(FaceList(apart).holds(live)) << "an id kept apart from the corners";
}

}  // namespace
}  // namespace zelt
