// The Blender link against a stand-in for Blender (blender_peer.py, which plays Blender's side of the folder
// from the protocol alone): switching on, what a push holds, the thinned cloud, the link origin, taking
// Blender's pushes into the drawing, and the pump's rules for when to send and when to take. The pump's clock is
// the test's own.
#include <gtest/gtest.h>
#include "app/clouds/list.h"
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/exchange/mesh_exchange.h"
#include "app/meshes/edit_mode.h"
#include "app/objects/edits.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>
#include <unordered_map>

#include "app/exchange/blender_files.h"
#include "app/exchange/blender_peer.h"
#include "app/exchange/exchange_fixture.h"
#include "cloud/loaded_octree.h"
#include "core/thread_start.h"
#include "platform/environment.h"
#include "platform/file_faults.h"
#include "scene/object_frame.h"
#include "support/outside_tools.h"
#include "support/test_files.h"

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Drives the link by hand in a directory of the test's own: a test moves the clock, runs a frame
// of the pump and waits for the writer thread, so that the files and the link's counters are
// settled before it looks at them. The other side is played through the same folder, by push() for
// what Blender sends and check() for what Blender would read. Both use the member folder, not
// link->state.folder, so a test that points the link elsewhere cannot use them.
struct BlenderLinkTest : test::ExchangeFixture {
    // Held by pointer so that TearDown can end it at a chosen moment, ahead of the base's
    // teardown.
    std::unique_ptr<platform::ScopedEnvironmentVariable> localAppData;
    double now = 1000;
    // Points into app and owns nothing; set in SetUp, and of use only while the fixture's app
    // lives.
    BlenderLink* link = nullptr;
    // Where the link is expected to put its folder under LOCALAPPDATA, worked out here on its own
    // so that the tests can compare.
    std::string folder;

    void SetUp() override
    {
        test::ExchangeFixture::SetUp();
        // Set before any test switches the link on, so that the folder it settles on lies in the
        // test's directory and not in the user's profile.
        localAppData = std::make_unique<platform::ScopedEnvironmentVariable>("LOCALAPPDATA", dir.path().string());
        link = &app->exchange.blender;
        // The clock reads the member at each call, so adding to now is all it takes to move the
        // link's time.
        link->clock = [this] { return now; };
        link->settingsPath = (dir.path() / "zelta_blender.txt").string();
        folder = (dir.path() / "ZELTA" / "BlenderLink").string();
    }
    void TearDown() override
    {
        localAppData.reset();
        test::ExchangeFixture::TearDown();
    }
    void waitWriter()
    {
        // The limit is in real time and not on the test's clock, because the writer is a real
        // thread. A writer that hangs fails the assertion after 30 seconds instead of blocking the
        // run. An ASSERT leaves only this helper, so the calling test goes on after such a
        // failure.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (link->state.writer->busy.load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(link->state.writer->busy.load(), 0);
    }
    // One frame of the pump, `seconds` after the last, with a poll due.
    void pumpAfter(double seconds)
    {
        // The clock moves first, so that this frame already sees the new time. The wait afterwards
        // lets a test read the files and pushSeq without racing the writer.
        now += seconds;
        link->pump();
        waitWriter();
    }
    // After switching on: the first frame notices the scene, the next sends it.
    void settle()
    {
        pumpAfter(1.0);
        pumpAfter(1.0);
    }
    JsonValue peer(const std::vector<std::string>& args) { return test::blenderPeer(args); }
    JsonValue check() { return peer({"check", folder}); }
    void push(const std::string& spec)
    {
        const std::string path = (dir.path() / "spec.json").string();
        test::writeFile(path, spec);
        peer({"push", folder, path});
    }
    std::string read(const std::string& name) { return test::readFile(fs::path(folder) / name); }
    // Takes no lock: the caller holds stateMutex and uses the pointer only under it, since an edit
    // of the drawing may move the objects.
    const draw::Object* object(std::uint32_t id) { return app->shared.drawing.findObject(id); }
    std::uint32_t objectNamed(const std::string& name)
    {
        // Takes stateMutex itself, unlike object(), so it must not be called with that lock held.
        // The first object of the name wins; 0 means there is none.
        std::lock_guard state(app->shared.stateMutex);
        for (const draw::Object& o : app->shared.drawing.objects)
            if (name == o.nm) return o.id;
        return 0;
    }
    // A loaded cloud of n points in a row, in the list, shown.
    CloudSlot& addCloud(std::size_t n, glm::dvec3 origin = glm::dvec3(0.0))
    {
        auto octree = std::make_shared<LoadedOctree>();
        // Points lie 1 cm apart along x from local zero; the origin goes into cloudMin alone, so
        // the float coordinates stay small.
        for (std::size_t i = 0; i < n; ++i) octree->points.push_back({float(i) * 0.01f, 0, 0, 10, 20, 30, 255});
        for (int c = 0; c < 3; ++c) octree->cloudMin[c] = origin[c];
        CloudSlot slot;
        slot.octree = octree;
        app->cloudList.clouds.push_back(slot);
        // The reference points into the vector: another addCloud or a clear() ends its use.
        return app->cloudList.clouds.back();
    }
};

TEST_F(BlenderLinkTest, SwitchingOnWritesTheAcknowledgementInAPrivateFolder)
{
    link->linkOn();
    ASSERT_TRUE(link->state.linkOn) << status();
    EXPECT_EQ(link->state.folder, folder) << "the per-user folder";
    // Masks out the owner's bits and wants nothing left, so one right for the group or for others
    // is enough to fail.
    EXPECT_EQ(fs::status(folder).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    EXPECT_TRUE(std::regex_match(link->state.session, std::regex("[0-9a-f]{12}")));
    const std::string ack = read("zelta_ack.json");
    // regex_match takes the whole text, so the order of the fields and the lack of spaces are
    // checked too. A seq of 0 with an empty "of" means nothing has been taken yet; after a push is
    // taken they name it and its session.
    EXPECT_TRUE(std::regex_match(ack, std::regex("\\{\"format\":\"zelta-link\",\"session\":\"[0-9a-f]{12}\",\"seq\":0,"
                                                 "\"of\":\"\",\"time\":[0-9]+\\.000,\"pid\":[0-9]+\\}")))
        << ack;
    EXPECT_EQ(link->state.status, "On. Folder: " + folder);

    // A folder that cannot be made leaves the link off.
    test::writeFile(dir.path() / "plain", "a file");
    // A plain file stands where the parent directory would have to be, so making the folder fails
    // whatever rights the test runs with. The folder is changed while the link is off, and linkOn
    // keeps a folder that is already set.
    link->linkOff();
    link->state.folder = (dir.path() / "plain" / "link").string();
    link->linkOn();
    EXPECT_FALSE(link->state.linkOn);
    EXPECT_EQ(status(), "Blender link: cannot make the folder " + link->state.folder);

    // A folder others may write into is used, with a warning.
    const fs::path open = dir.path() / "open";
    fs::create_directories(open);
    // The rights are set after the folder is made, because the process's umask would trim those
    // given at creation.
    fs::permissions(open, fs::perms::all);
    link->linkOff();
    link->state.folder = open.string();
    link->linkOn();
    EXPECT_NE(status().find("other users can write into the folder"), std::string::npos) << status();
}

TEST_F(BlenderLinkTest, APushHoldsTheObjectsAsTheProtocolSays)
{
    const std::uint32_t box = addBox(3, 4, 5, 2.0);
    {
        std::lock_guard state(app->shared.stateMutex);
        // The uneven scale together with a turn makes their order matter: scaling y and then
        // turning 30 degrees puts the corners elsewhere than turning first, so the comparison of
        // vertices below would show a mix-up.
        app->shared.drawing.setObjectRotationScale(box, {0, 0, 30}, {1, 2, 1});
        app->shared.publishDrawing();
    }
    // Sent directly and not through the pump, so that the number of pushes is known: this one is
    // number 1.
    link->send(false, false);
    waitWriter();
    const JsonValue pushed = check();
    EXPECT_EQ(pushed.get("seq").number(0), 1);
    EXPECT_EQ(pushed.get("session").asString(), link->state.session);
    ASSERT_EQ(pushed.get("objects").size(), 1u);
    const JsonValue& o = pushed.get("objects").at(std::uint64_t(0));
    // An object that began in the drawing goes by "v" and its id. Keys made by Blender, which
    // start with "b" in these tests, are kept on the object as an attribute instead.
    EXPECT_EQ(o.get("key").asString(), "v" + std::to_string(box));
    EXPECT_EQ(o.get("faces").size(), 6u);
    EXPECT_NEAR(o.get("rot").at(std::uint64_t(2)).number(0), 30, 1e-9);
    // Every vertex placed by the record goes back to where the drawing has it.
    std::vector<glm::dvec3> drawn;
    {
        // The positions are copied under the lock, so the search below runs without holding it.
        std::lock_guard state(app->shared.stateMutex);
        for (const draw::DrawPoint& p : app->shared.drawing.points) drawn.push_back(p.p);
    }
    const JsonValue& world = o.get("world");
    ASSERT_EQ(world.size(), 8u);
    for (std::size_t i = 0; i < world.size(); ++i) {
        const glm::dvec3 w{world.at(std::uint64_t(i)).at(std::uint64_t(0)).number(0),
                           world.at(std::uint64_t(i)).at(std::uint64_t(1)).number(0),
                           world.at(std::uint64_t(i)).at(std::uint64_t(2)).number(0)};
        // The nearest drawn point is looked for because nothing ties the order of the record's
        // vertices to that of the drawing's points. The tolerance leaves room for rounding on the
        // way through the buffer.
        double best = 1e9;
        for (const glm::dvec3& d : drawn) best = std::min(best, glm::length(d - w));
        EXPECT_LT(best, 1e-5);
    }
    // Nothing changed: nothing is written.
    link->send(false, false);
    waitWriter();
    EXPECT_EQ(link->state.pushSeq, 1u);
    // The object deleted: a push without it and its key.
    ASSERT_TRUE(app->objectEdits.deleteObject(box));
    // A deleted object has no record that could say so. Blender learns of it from the list of
    // keys, which no longer holds it, so this push has to be written although it carries no
    // objects.
    link->send(false, false);
    waitWriter();
    const JsonValue after = check();
    EXPECT_EQ(after.get("objects").size(), 0u);
    EXPECT_EQ(after.get("keys").size(), 0u);
}

TEST_F(BlenderLinkTest, TheCloudIsThinnedEvenlyThroughItsPose)
{
    link->linkOn();
    // With cloudNear off, the limit of 300 alone decides how many points go.
    link->state.cloudNear = false;
    link->state.cloudPoints = 300;
    // The limit is a ceiling and not a target: 1000 points come down to 299, 999 to exactly 300,
    // and 200, already under the limit, go whole. The exact counts pin the thinning rule, so a
    // change to it shows here.
    struct Case {
        std::size_t points;
        double kept;
    } cases[] = {{1000, 299}, {999, 300}, {200, 200}};
    for (const Case& c : cases) {
        // The earlier case's cloud goes first, so that the count is that of one cloud.
        app->cloudList.clouds.clear();
        CloudSlot& slot = addCloud(c.points);
        // Element 12 is the x of the translation in a 4x4 matrix stored by columns.
        slot.pose[12] = 100;  // registered 100 m along x
        link->send(true, true);
        waitWriter();
        const JsonValue pushed = check();
        const JsonValue& cloud = pushed.get("cloud");
        EXPECT_EQ(cloud.get("count").number(0), c.kept) << c.points;
        // Compared as text: this is 0.02 held as a float and written with ten significant digits.
        // A double, or fewer digits, would give another string.
        EXPECT_EQ(cloud.get("radius").asString(), "0.01999999955");
        // The row starts at local x 0, so without the pose the first point would stand near 0. The
        // 0.05 allows the first point kept to be one of the first few in the row.
        EXPECT_NEAR(cloud.get("first").at(std::uint64_t(0)).number(0), 100, 0.05) << "the slot's pose is taken";
    }
    // Five points: 15 colour bytes and one zero byte.
    app->cloudList.clouds.clear();
    addCloud(5);
    link->send(true, true);
    waitWriter();
    EXPECT_EQ(check().get("cloud").get("colour_end_pad").number(-1), 3);
    // Five positions of three 4-byte floats make 60 bytes; the 15 colour bytes are filled up to
    // 16, the next multiple of four. The drawing is empty, so nothing else is in the buffer.
    EXPECT_EQ(check().get("bytes").number(0), 60 + 16);
}

TEST_F(BlenderLinkTest, TheOriginIsRoundedForLargeCoordinates)
{
    auto octree = std::make_shared<LoadedOctree>();
    octree->points.push_back({});
    // Coordinates of this size are why an origin is needed: near 4,100,456 neighbouring floats are
    // 0.25 apart, so positions sent as they stand would snap to quarter metres.
    octree->cloudMin[0] = 500123.4, octree->cloudMin[1] = 4100456.6, octree->cloudMin[2] = 312.7;
    app->cloudList.current = octree;
    link->workOutOrigin();
    // x and y go to the nearest ten and z to the nearest one: 500123.4 becomes 500120, 4100456.6
    // becomes 4100460 and 312.7 becomes 313.
    EXPECT_EQ(link->state.origin, glm::dvec3(500120, 4100460, 313));
    // The cloud is let go so that the small box alone decides the origin.
    app->cloudList.current.reset();
    addBox(10, 10, 10);
    link->workOutOrigin();
    EXPECT_EQ(link->state.origin, glm::dvec3(0.0)) << "a small scene keeps zero";
    // A negative half goes away from zero: -1.5 steps become -2, hence -20, where rounding halves
    // upward would give -10.
    EXPECT_EQ(roundToStep(-15, 10), -20);
}

TEST_F(BlenderLinkTest, BlendersPushIsOneUndoStepAndIsNotSentBack)
{
    const std::uint32_t box = addBox(0, 0, 0, 2.0);
    link->linkOn();
    settle();
    // The box has gone out by now. The number is kept to tell later whether taking Blender's push
    // caused another one.
    const std::uint64_t seq = link->state.pushSeq;
    ASSERT_GE(seq, 1u);
    const std::size_t undoBefore = app->document.history.undoStack.size();
    const std::string v = "[[-1,-1,-1],[1,-1,-1],[1,1,-1],[-1,1,-1]]";
    // The first record carries the box's own "v" key and so updates it; the second has a key the
    // drawing does not know and makes a new object. The second also holds bad input on purpose: a
    // face of two corners, a face naming corner 9 of four, and an edge from a corner to itself.
    push(R"({"seq":1,"session":"peer00000001","objects":[
        {"key":"v)" + std::to_string(box) + R"(","name":"Moved","layer":"","loc":[5,0,0],"rot":[0,0,90],"scale":[2,1,1],
         "verts":)" + v + R"(,"faces":[[0,1,2,3]],"edges":[]},
        {"key":"bnew000000001","name":"Fresh","layer":"","loc":[0,7,0],"rot":[0,0,0],"scale":[1,1,1],
         "rgba":[0.5,0.5,0.5,1],"verts":)" + v + R"(,"faces":[[0,1,2,3],[0,1],[0,9,2,3]],"edges":[[0,0],[1,3]]}]})");
    pumpAfter(1.0);
    EXPECT_EQ(link->state.status, "From Blender #1: 1 new, 1 updated");
    // Two objects changed, one of them new, yet a single undo takes back the whole push.
    EXPECT_EQ(app->document.history.undoStack.size(), undoBefore + 1);
    EXPECT_EQ(link->state.takenSeq, 1u);
    EXPECT_NE(read("zelta_ack.json").find("\"seq\":1,\"of\":\"peer00000001\""), std::string::npos);
    const std::uint32_t fresh = objectNamed("Fresh");
    ASSERT_NE(fresh, 0u);
    {
        std::lock_guard state(app->shared.stateMutex);
        const draw::Object* moved = object(box);
        EXPECT_STREQ(moved->nm, "Moved");
        EXPECT_EQ(moved->pv, glm::dvec3(5, 0, 0));
        EXPECT_NEAR(moved->rt.z, 90, 1e-9);
        EXPECT_NEAR(moved->sc.x, 2, 1e-12);
        // The geometry stands where the record places it: (1, -1, -1) scaled by 2 in x, turned 90 degrees.
        bool found = false;
        std::vector<std::uint32_t> points;
        app->shared.drawing.objectDirectContents(box, nullptr, &points);
        // The record's four corners have replaced the box's eight; none of the old ones stay
        // behind.
        EXPECT_EQ(points.size(), 4u);
        // The corner (1, -1, -1) becomes (2, -1, -1) by the scale, (1, 2, -1) by the quarter turn
        // about z, and (6, 2, -1) once the location (5, 0, 0) is added.
        for (const draw::DrawPoint& p : app->shared.drawing.points)
            found = found || glm::length(p.p - glm::dvec3(5 + 1, 2, -1)) < 1e-9;
        EXPECT_TRUE(found);
        // The key is stored on the object so that a later push naming it finds this object and
        // does not make a second one.
        EXPECT_EQ(object(fresh)->attr("_blkey"), "bnew000000001");
    }
    {
        std::lock_guard faces(app->shared.facesMutex);
        std::size_t freshFaces = 0;
        for (const Face& f : app->shared.faces)
            if (f.objectId == fresh) ++freshFaces;
        EXPECT_EQ(freshFaces, 2u) << "the face of two corners is dropped, the one with a bad index becomes a triangle";
    }
    // Taken and stamped: nothing goes back (a push telling the new key may follow, without objects).
    pumpAfter(1.0);
    pumpAfter(1.0);
    link->send(false, false);
    waitWriter();
    EXPECT_LE(link->state.pushSeq, seq + 1);
    if (link->state.pushSeq > seq) {
        EXPECT_EQ(check().get("objects").size(), 0u);
    }
    // The same push again is not taken twice.
    pumpAfter(1.0);
    // The manifest still lies in the folder and is met again at later polls; without the record of
    // what was taken, each would add an undo step.
    EXPECT_EQ(app->document.history.undoStack.size(), undoBefore + 1);
}

TEST_F(BlenderLinkTest, AnUpdateOfEveryObjectMovesEachAndItsUndoPutsTheFirstPushBackExactly)
{
    link->linkOn();
    settle();
    // Four unit squares 3 apart in x, turned by 30 degrees. Only seq and the height differ between
    // two calls, so the keys of the second push all match objects made by the first.
    const auto spec = [](int seq, double z) {
        std::string objects;
        for (int i = 0; i < 4; ++i)
            objects += std::string(i ? "," : "") + R"({"key":"bcube0000000)" + std::to_string(i) + R"(","name":"Cube.)" +
                       std::to_string(i) + R"(","layer":"","loc":[)" + std::to_string(3 * i) + ",0," + std::to_string(z) +
                       R"(],"rot":[0,0,30],"scale":[1,1,1],"verts":[[0,0,0],[1,0,0],[1,1,0],[0,1,0]],"faces":[[0,1,2,3]],"edges":[]})";
        return R"({"seq":)" + std::to_string(seq) + R"(,"session":"peer00000001","objects":[)" + objects + "]}";
    };
    push(spec(1, 0));
    pumpAfter(1.0);
    ASSERT_EQ(link->state.status, "From Blender #1: 4 new, 0 updated");
    // The state to which one undo must return, taken after the first push and before the second.
    const auto first = app->shared.snapshotDrawing();
    push(spec(2, 4));
    pumpAfter(1.0);
    ASSERT_EQ(link->state.status, "From Blender #2: 0 new, 4 updated");
    {
        std::lock_guard state(app->shared.stateMutex);
        const draw::Drawing& d = app->shared.drawing;
        std::string fault;
        EXPECT_TRUE(d.check(&fault)) << fault;
        ASSERT_EQ(d.objects.size(), 4u);
        for (const draw::Object& o : d.objects) {
            std::vector<std::uint32_t> points;
            d.objectDirectContents(o.id, nullptr, &points);
            ASSERT_EQ(points.size(), 4u) << o.nm;
            // The corners have a local z of 0 and the turn is about z, so each stands at exactly
            // the height of the record's location.
            for (std::uint32_t p : points) EXPECT_NEAR(d.findPoint(p)->p.z, 4.0, 1e-9) << o.nm;
            EXPECT_EQ(o.pv.z, 4.0) << o.nm;
            const draw::Def* def = d.findDef(o.df);
            ASSERT_NE(def, nullptr) << o.nm;
            // The signature kept in the definition must equal one worked out afresh from the
            // object's contents; replacing the contents without renewing it would leave the two
            // apart.
            EXPECT_EQ(def->sg, d.objectSignature(o.id)) << o.nm << ": the definition follows the new contents";
        }
    }
    ASSERT_TRUE(app->commands.undoRedo(true));
    std::lock_guard state(app->shared.stateMutex);
    const draw::Drawing& d = app->shared.drawing;
    ASSERT_EQ(d.points.size(), first->points.size());
    ASSERT_EQ(d.entities.size(), first->entities.size());
    ASSERT_EQ(d.objects.size(), first->objects.size());
    for (std::size_t i = 0; i < d.points.size(); ++i) {
        EXPECT_EQ(d.points[i].id, first->points[i].id);
        // Equal to the last bit, not merely near: the undo has to put the old values back, since
        // moving the turned corners back by calculation could leave rounding behind.
        EXPECT_EQ(d.points[i].p, first->points[i].p);
        // The lookup by id must lead to this very element. An undo that restored the points but
        // left the index stale would pass the two checks above and fail here.
        EXPECT_EQ(d.findPoint(d.points[i].id), &d.points[i]);
    }
    for (std::size_t i = 0; i < d.entities.size(); ++i) {
        EXPECT_EQ(d.entities[i].id, first->entities[i].id);
        EXPECT_EQ(d.entities[i].pts, first->entities[i].pts);
    }
    for (std::size_t i = 0; i < d.objects.size(); ++i) {
        EXPECT_EQ(d.objects[i].pv, first->objects[i].pv);
        EXPECT_EQ(d.findDef(d.objects[i].df)->sg, first->findDef(first->objects[i].df)->sg);
    }
}

// A push that moves and reshapes an object with a linked copy and, beside it, an object of a definition of its
// own: the copy takes the new shape, every definition's signature is that of its objects' contents, and the undo
// gives back the drawing from before.
TEST_F(BlenderLinkTest, AnUpdateReshapingAnObjectWithALinkedCopyCarriesTheShapeToTheCopy)
{
    const std::uint32_t box = addBox(0, 0, 0, 2.0), single = addBox(10, 0, 0, 2.0);
    std::uint32_t copy = 0;
    app->shared.editDrawing([&](draw::Drawing& d) {
        std::vector<std::uint32_t> entities;
        d.objectContents(box, &entities, nullptr);
        draw::duplicateEntities(d, entities, {0, 6, 0});
        // The duplicate is appended, so its object is the last one; the id is read before anything
        // else can be added.
        copy = d.objects.back().id;
        return true;
    });
    {
        std::lock_guard state(app->shared.stateMutex);
        ASSERT_NE(copy, box);
        ASSERT_EQ(object(copy)->df, object(box)->df) << "the duplicate is a linked copy";
    }
    link->linkOn();
    settle();
    const auto before = app->shared.snapshotDrawing();
    // The copy is not named, so the status counts two updates although three objects change: the
    // copy gets the wedge through the definition it shares with the box.
    push(R"({"seq":1,"session":"peer00000001","objects":[
        {"key":"v)" + std::to_string(box) + R"(","name":"Wedge","layer":"","loc":[5,0,0],"rot":[0,0,90],"scale":[1,1,1],
         "verts":[[0,0,0],[1,0,0],[0,1,0]],"faces":[[0,1,2]],"edges":[]},
        {"key":"v)" + std::to_string(single) + R"(","name":"Moved","layer":"","loc":[10,0,3],"rot":[0,0,0],"scale":[1,1,1],
         "verts":[[0,0,0],[1,0,0],[1,1,0],[0,1,0]],"faces":[[0,1,2,3]],"edges":[]}]})");
    pumpAfter(1.0);
    ASSERT_EQ(link->state.status, "From Blender #1: 0 new, 2 updated");
    {
        std::lock_guard state(app->shared.stateMutex);
        const draw::Drawing& d = app->shared.drawing;
        std::string fault;
        EXPECT_TRUE(d.check(&fault)) << fault;
        EXPECT_EQ(object(box)->pv, glm::dvec3(5, 0, 0));
        for (const std::uint32_t id : {box, copy}) {
            std::vector<std::uint32_t> points;
            d.objectDirectContents(id, nullptr, &points);
            EXPECT_EQ(points.size(), 3u) << "object " << id << " has the wedge's corners";
        }
        // The copy stands elsewhere and is not turned as the box now is, so the signature has to
        // describe the shape apart from its placement.
        EXPECT_EQ(d.objectSignature(copy), d.objectSignature(box));
        for (const std::uint32_t id : {box, copy, single}) {
            const draw::Def* def = d.findDef(object(id)->df);
            ASSERT_NE(def, nullptr);
            EXPECT_EQ(def->sg, d.objectSignature(id)) << "object " << id;
        }
    }
    // One undo covers the copy as well, though no record in the push was about it.
    ASSERT_TRUE(app->commands.undoRedo(true));
    std::lock_guard state(app->shared.stateMutex);
    const draw::Drawing& d = app->shared.drawing;
    ASSERT_EQ(d.objects.size(), before->objects.size());
    for (std::size_t i = 0; i < d.objects.size(); ++i) {
        EXPECT_EQ(d.objects[i].pv, before->objects[i].pv);
        EXPECT_EQ(d.findDef(d.objects[i].df)->sg, before->findDef(before->objects[i].df)->sg);
    }
    ASSERT_EQ(d.points.size(), before->points.size());
    for (std::size_t i = 0; i < d.points.size(); ++i) EXPECT_EQ(d.points[i].p, before->points[i].p);
}

// An update clears the object's own records wherever they stand in the stores, between another object's, and
// leaves the other's records and faces as they were, in their order.
TEST_F(BlenderLinkTest, AnUpdateClearsOnlyItsObjectsRecordsWhereTheyInterleaveWithAnothers)
{
    // The first push names both parts and the second only Part.0, so that whatever happens to
    // Part.1 afterwards is a side effect. The parts stand 4 apart in x.
    const auto spec = [](int seq, double z, bool both) {
        std::string objects;
        for (int i = 0; i < (both ? 2 : 1); ++i)
            objects += std::string(i ? "," : "") + R"({"key":"bpart0000000)" + std::to_string(i) + R"(","name":"Part.)" +
                       std::to_string(i) + R"(","layer":"","loc":[)" + std::to_string(4 * i) + ",0," + std::to_string(z) +
                       R"(],"rot":[0,0,0],"scale":[1,1,1],"verts":[[0,0,0],[1,0,0],[1,1,0],[0,1,0]],"faces":[[0,1,2,3]],"edges":[]})";
        return R"({"seq":)" + std::to_string(seq) + R"(,"session":"peer00000001","objects":[)" + objects + "]}";
    };
    link->linkOn();
    settle();
    push(spec(1, 0, true));
    pumpAfter(1.0);
    ASSERT_EQ(link->state.status, "From Blender #1: 2 new, 0 updated");
    const std::uint32_t first = objectNamed("Part.0"), second = objectNamed("Part.1");
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    // A line drawn into each object in turn: the stores then hold the first's, the second's, the first's, the
    // second's records.
    for (const std::uint32_t id : {first, second}) {
        app->shared.editDrawing([&](draw::Drawing& d) {
            // New points and lines go into the open object. It is set back to 0 before the edit
            // ends, so that nothing later lands in this part by accident.
            d.openObject = id;
            const double x = id == first ? 0.0 : 4.0;
            const std::uint32_t a = d.createPoint({x, -1, 0}), b = d.createPoint({x + 1, -1, 0});
            d.addLine(a, b);
            d.openObject = 0;
            return true;
        });
    }
    // Copies and not pointers, because the update rearranges the stores these records stand in.
    std::vector<draw::DrawPoint> secondPoints;
    std::vector<std::vector<std::uint32_t>> secondLines;
    std::vector<std::vector<std::uint32_t>> secondFaces;
    const auto secondsRecords = [&] {
        std::lock_guard state(app->shared.stateMutex);
        // The faces have a lock of their own, taken after stateMutex. Both are held together so
        // that points, lines and faces come from the same moment.
        std::lock_guard faces(app->shared.facesMutex);
        secondPoints.clear();
        secondLines.clear();
        secondFaces.clear();
        for (const draw::DrawPoint& p : app->shared.drawing.points)
            if (p.ob == second) secondPoints.push_back(p);
        for (const draw::Entity& e : app->shared.drawing.entities)
            if (e.ob == second) secondLines.push_back({e.id, e.pts[0], e.pts[1]});
        for (const Face& f : app->shared.faces)
            if (f.objectId == second) secondFaces.push_back(f.cornerPointIds);
    };
    secondsRecords();
    const std::vector<draw::DrawPoint> pointsBefore = secondPoints;
    const std::vector<std::vector<std::uint32_t>> linesBefore = secondLines, facesBefore = secondFaces;
    // Four corners and two line ends make 6 points, four edges and the drawn line make 5 lines,
    // and there is one face.
    ASSERT_EQ(pointsBefore.size(), 6u);
    ASSERT_EQ(linesBefore.size(), 5u);
    ASSERT_EQ(facesBefore.size(), 1u);

    // Leaving Part.1 out of a push does not delete it; only objects named in a push are touched.
    push(spec(2, 3, false));
    pumpAfter(1.0);
    ASSERT_EQ(link->state.status, "From Blender #2: 0 new, 1 updated");
    secondsRecords();
    ASSERT_EQ(secondPoints.size(), pointsBefore.size());
    for (std::size_t i = 0; i < secondPoints.size(); ++i) {
        // Compared place by place, so a record that survived but changed its position among the
        // others fails too.
        EXPECT_EQ(secondPoints[i].id, pointsBefore[i].id);
        EXPECT_EQ(secondPoints[i].p, pointsBefore[i].p);
    }
    EXPECT_EQ(secondLines, linesBefore);
    EXPECT_EQ(secondFaces, facesBefore);
    std::lock_guard state(app->shared.stateMutex);
    const draw::Drawing& d = app->shared.drawing;
    std::string fault;
    EXPECT_TRUE(d.check(&fault)) << fault;
    std::vector<std::uint32_t> points, lines;
    d.objectDirectContents(first, &lines, &points);
    EXPECT_EQ(points.size(), 4u) << "the drawn line of the first object went with its old shape";
    EXPECT_EQ(lines.size(), 4u);
    for (const std::uint32_t p : points) EXPECT_NEAR(d.findPoint(p)->p.z, 3.0, 1e-9);
}

TEST_F(BlenderLinkTest, AnOriginMismatchSendsEverythingBack)
{
    addBox(0, 0, 0);
    link->linkOn();
    settle();
    const std::uint64_t seq = link->state.pushSeq;
    // The small scene's origin is zero, while this push was made against (100, 0, 0). It is taken
    // all the same, but Blender's idea of the origin is then out of step, and only a full push
    // puts it right.
    push(R"({"seq":1,"origin":[100,0,0],"objects":[{"key":"bx","name":"X","loc":[0,0,0],
        "verts":[[0,0,0],[1,0,0],[0,1,0]],"faces":[[0,1,2]]}]})");
    pumpAfter(1.0);
    EXPECT_EQ(link->state.status.rfind("From Blender #1", 0), 0u) << link->state.status;
    // A tenth of a second is enough: the answer goes out with the next frame and does not wait for
    // another change in the scene.
    pumpAfter(0.1);
    EXPECT_EQ(link->state.pushSeq, seq + 1);
    EXPECT_TRUE(check().get("full").boolValue);
}

TEST_F(BlenderLinkTest, BadPushesLeaveTheDrawingUntouched)
{
    addBox(0, 0, 0);
    link->linkOn();
    settle();
    const test::ExchangeFixture::Counts start = counts();
    const std::string tri = R"("verts":[[0,0,0],[1,0,0],[0,1,0]],"faces":[[0,1,2]])";
    // Each push has one fault, and a seq of its own so that it counts as new. In the third, the
    // override claims 99 vertices from a buffer holding far fewer, and only in the second record:
    // the good first one must not come in either, because a push is taken whole or not at all. The
    // last names its buffer by a path leading out of the folder, which is refused as a damaged
    // record.
    struct Case {
        std::string spec;
        std::string error;
    } cases[] = {
        {R"({"seq":1,"write_buffer":false,"objects":[{"key":"b1","name":"A",)" + tri + "}]}",
         "its buffer is not there (yet)"},
        {R"({"seq":2,"format":"other","objects":[]})", "not a link file"},
        {R"({"seq":3,"objects":[{"key":"b1",)" + tri + R"(},{"key":"b2",)" + tri + R"(,"override":{"v":[0,99]}}]})",
         "a damaged object record"},
        {R"({"seq":4,"objects":[{"key":"",)" + tri + "}]}", "a damaged object record"},
        {R"({"seq":5,"bin":"../to_zelta_x_5.bin","objects":[{"key":"b1",)" + tri + "}]}", "a damaged object record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        push(c.spec);
        pumpAfter(1.0);
        EXPECT_EQ(link->state.status, "From Blender: " + c.error);
        EXPECT_EQ(counts(), start);
    }
    // A missing buffer is tried again at every poll; once it is there, the push is taken.
    push(R"({"seq":6,"write_buffer":false,"objects":[{"key":"b1","name":"Late",)" + tri + "}]}");
    pumpAfter(1.0);
    EXPECT_EQ(link->state.status, "From Blender: its buffer is not there (yet)");
    const std::string manifest = read("to_zelta.json");
    // The same seq as the push that failed. It comes in only because a push whose buffer is
    // missing is not noted as taken.
    push(R"({"seq":6,"objects":[{"key":"b1","name":"Late",)" + tri + "}]}");
    pumpAfter(1.0);
    EXPECT_NE(objectNamed("Late"), 0u) << link->state.status;
}

TEST_F(BlenderLinkTest, APushWaitsForEditModeAndAnOldOneForTakeNow)
{
    const std::string tri = R"("verts":[[0,0,0],[1,0,0],[0,1,0]],"faces":[[0,1,2]])";
    fs::create_directories(folder);
    push(R"({"seq":1,"objects":[{"key":"b1","name":"Old",)" + tri + "}]}");
    link->linkOn();
    pumpAfter(1.0);
    EXPECT_EQ(objectNamed("Old"), 0u) << "what waited before the switch-on is not taken";
    link->state.takeNow = true;
    // Makes a poll due at once; the tenth of a second below might not be enough by itself.
    link->state.lastPoll = 0;
    pumpAfter(0.1);
    EXPECT_NE(objectNamed("Old"), 0u) << link->state.status;

    // The mode is set by its flag alone. The push stays in the folder meanwhile and nothing is
    // lost: the first poll after the flag clears takes it.
    app->meshEdit.editMode = true;
    push(R"({"seq":2,"objects":[{"key":"b2","name":"During",)" + tri + "}]}");
    pumpAfter(1.0);
    EXPECT_EQ(link->state.status, "Blender has sent something: it comes in when Edit mode (or the move) ends");
    EXPECT_EQ(objectNamed("During"), 0u);
    app->meshEdit.editMode = false;
    pumpAfter(1.0);
    EXPECT_NE(objectNamed("During"), 0u);
}

// A push the disk refuses, or whose writer thread the system refuses, writes nothing, is said, and goes again.
TEST_F(BlenderLinkTest, AFailedPushIsSentAgainAndSaidSo)
{
    struct Case {
        const char* name;
        bool diskRefuses;
        std::string said;  // how the status line begins
    } cases[] = {
        {"the disk refuses the write", true, "Blender link: a push was not written ("},
        {"the system refuses the writer thread", false,
         "Blender link: a push was not written (the writer could not be started)"},
    };
    link->linkOn();
    std::size_t boxes = 0;
    for (const Case& c : cases) {
        addBox(double(boxes++), 0, 0);  // something new to send
        // Removed so that finding the file later proves a write of this round. In the first round
        // it may not exist yet, which remove() accepts.
        fs::remove(fs::path(folder) / "to_blender.json");
        {
            // The failures last only for this block, and the writer is waited for inside it, so
            // that it meets the refusal and the retry below does not.
            platform::FileFailureScope fail;
            if (c.diskRefuses) platform::injectFileFailure(platform::FileOp::Write, 1, 28);
            // Optional because making the scope is what arms the refusal, and only the second case
            // wants it.
            std::optional<ThreadStartFailureScope> refused;
            if (!c.diskRefuses) refused.emplace(1);
            link->send(false, false);
            waitWriter();
        }
        EXPECT_FALSE(fs::exists(fs::path(folder) / "to_blender.json")) << c.name;
        // One frame both reports the failure and sends again. The failed push must not count as
        // delivered, or its objects would look unchanged and never go.
        pumpAfter(0.1);
        EXPECT_EQ(status().rfind(c.said, 0), 0u) << c.name << ": " << status();
        EXPECT_TRUE(fs::exists(fs::path(folder) / "to_blender.json")) << c.name << ": the objects go again, all of them";
        // In the second round this is two boxes, though the first had already arrived in the round
        // before: the retry carries everything and not just the latest change.
        EXPECT_EQ(check().get("objects").size(), boxes) << c.name;
    }
}

TEST_F(BlenderLinkTest, OldBuffersOfOursGoAndTheirsStay)
{
    addBox(0, 0, 0);
    link->linkOn();
    const fs::path ours = fs::path(folder) / "to_blender_aaaaaaaaaaaa_7.bin";
    // Ours by name but just written, so it is kept: the start of the name tells whose buffer it
    // is, the age whether it may go.
    const fs::path fresh = fs::path(folder) / "to_blender_aaaaaaaaaaaa_8.bin";
    const fs::path theirs = fs::path(folder) / "to_zelta_bbbbbbbbbbbb_1.bin";
    for (const fs::path& p : {ours, fresh, theirs}) test::writeFile(p, "x");
    // Ages are set against the file system's clock, since they are compared with real file times
    // and the test's own clock has no part in them. They are set after the writing, which would
    // otherwise renew them.
    const auto old = fs::file_time_type::clock::now() - std::chrono::seconds(60);
    fs::last_write_time(ours, old);
    fs::last_write_time(theirs, old);
    link->send(true, false);
    waitWriter();
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(theirs));
}

TEST_F(BlenderLinkTest, BlenderRestartedIsAnsweredWithEverything)
{
    addBox(0, 0, 0);
    link->linkOn();
    settle();
    const std::uint64_t seq = link->state.pushSeq;
    peer({"ack", folder, "blendersess1", "100"});  // left over from an old run: not answered
    pumpAfter(1.0);
    EXPECT_EQ(link->state.pushSeq, seq);
    // The version is picked up even from an acknowledgement that gets no answer.
    EXPECT_EQ(link->state.blenderVersion, "4.2.0");
    peer({"ack", folder, "blendersess2", "0"});  // a new session
    pumpAfter(1.0);
    // The frame before this one notices the new session; this one sends.
    pumpAfter(0.1);
    EXPECT_EQ(link->state.pushSeq, seq + 1);
    EXPECT_TRUE(check().get("full").boolValue);
}


// A push of more objects than one thread reads, taken twice: every object is made from its own record and then
// moved by it (its key, name, placement and corners), in the order the records came, and every key's stamp is
// kept.
TEST_F(BlenderLinkTest, APushOfManyObjectsTakesEachObjectFromItsOwnRecord)
{
    constexpr int kObjects = 40000;
    const fs::path linkFolder = dir.path() / "many";
    fs::create_directories(linkFolder);
    link->state.folder = linkFolder.string();
    link->state.originValid = true;
    {
        // The buffer holds 36 bytes of corners, then the single face size at byte 36, then the
        // three corner indices at byte 40. The ranges in the manifest, such as "fl":[40,3], are a
        // byte offset and a count, and every record points at the same triangle. The block closes
        // the stream, so the file is complete before it is read.
        const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
        const std::int32_t sizes[1] = {3}, loop[3] = {0, 1, 2};
        std::ofstream bin(linkFolder / "many.bin", std::ios::binary);
        bin.write(reinterpret_cast<const char*>(corners), sizeof corners);
        bin.write(reinterpret_cast<const char*>(sizes), sizeof sizes);
        bin.write(reinterpret_cast<const char*>(loop), sizeof loop);
    }
    // Each location tells its source: x is twice the record's index and y is the seq. A record
    // read for the wrong object shows in x, an update that was not applied shows in y.
    const auto manifest = [&](int seq) {
        std::string objects;
        for (int i = 0; i < kObjects; ++i)
            objects += std::string(i ? "," : "") + R"({"key":"b)" + std::to_string(i) + R"(","name":"Tri.)" +
                       std::to_string(i) + R"(","loc":[)" + std::to_string(2 * i) + "," + std::to_string(seq) +
                       R"(,0],"rot":[0,0,0],"v":[0,3],"fs":[36,1],"fl":[40,3],"e":[0,0]})";
        return R"({"format":"zelta-link","seq":)" + std::to_string(seq) +
               R"(,"origin":[0,0,0],"bin":"many.bin","objects":[)" + objects + "]}";
    };
    const auto expectEachFromItsRecord = [&](int seq) {
        std::lock_guard state(app->shared.stateMutex);
        const draw::Drawing& d = app->shared.drawing;
        ASSERT_EQ(d.objects.size(), std::size_t(kObjects));
        // Points know their object only by id, which need not equal the record's index, so the way
        // back is kept here.
        std::unordered_map<std::uint32_t, int> indexOf;  // by object id
        for (int i = 0; i < kObjects; ++i) {
            const draw::Object& o = d.objects[std::size_t(i)];
            const std::string key = "b" + std::to_string(i);
            ASSERT_EQ(o.attr("_blkey"), key);
            ASSERT_EQ(std::string(o.nm), "Tri." + std::to_string(i));
            ASSERT_EQ(o.pv, glm::dvec3(2 * i, seq, 0)) << key;
            ASSERT_NE(link->state.sentStamps.find(key), nullptr) << key;
            indexOf[o.id] = i;
        }
        // Each object's corners stand where its own record put them.
        std::vector<int> corners(kObjects, 0);
        for (const draw::DrawPoint& p : d.points) {
            const auto it = indexOf.find(p.ob);
            ASSERT_NE(it, indexOf.end());
            const glm::dvec3 local = p.p - glm::dvec3(2 * it->second, seq, 0);
            // Exact comparison holds because all coordinates are whole numbers, at most 79999, and
            // nothing is turned or scaled.
            ASSERT_TRUE(local == glm::dvec3(0, 0, 0) || local == glm::dvec3(1, 0, 0) || local == glm::dvec3(0, 1, 0))
                << "b" << it->second;
            ++corners[std::size_t(it->second)];
        }
        // Together with the check above this rules out corners swapped between objects, lost, or
        // left over from the first push after the second.
        for (int i = 0; i < kObjects; ++i) ASSERT_EQ(corners[std::size_t(i)], 3) << "b" << i;
        // After the second push the number is still one per object: an update replaces a key's
        // stamp and adds none.
        EXPECT_EQ(link->state.sentStamps.size(), std::size_t(kObjects));
    };
    std::string error;
    ASSERT_TRUE(link->receive(manifest(1), error)) << error;
    EXPECT_EQ(link->state.status, "From Blender #1: " + std::to_string(kObjects) + " new, 0 updated");
    expectEachFromItsRecord(1);
    // The keys are those of the first push, so all 40000 are found again and no object is made
    // twice.
    ASSERT_TRUE(link->receive(manifest(2), error)) << error;
    EXPECT_EQ(link->state.status, "From Blender #2: 0 new, " + std::to_string(kObjects) + " updated");
    expectEachFromItsRecord(2);
}

}  // namespace
}  // namespace zelt
