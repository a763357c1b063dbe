// The assistant's selection, view, open and export tools against the fake program: which of the program's own
// operations each argument reaches, in which frame the answer comes, and the refusals that change nothing.
#include "cad/dxf_reader.h"
#include "scene/drawing.h"
#include "scene/line_record.h"
#include "scene/contour_lines.h"
#include "cloud/formats/cloud_formats.h"
#include "links/mcp_object_lookup.h"
#include "links/mcp_view_directions.h"
#include "mcp_fake_host.h"
#include "platform/file_faults.h"
#include "support/outside_tools.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace zelt::links {
namespace {

namespace fs = std::filesystem;

// An object of one line under that name; its id.
std::uint32_t addObject(FakeHost& host, const char* name, glm::dvec3 a, glm::dvec3 b)
{
    // The line is made first, because the object is built from the ids of lines that are in the
    // drawing already.
    const std::uint32_t line = host.s.addLine(a, b);
    std::uint32_t id = 0;
    // The new id leaves the lambda through the captured variable, while the lambda's own result
    // only says whether an object came to be: an id of 0 counts as none.
    host.s.vr.editDrawing([&](draw::Drawing& d) {
        id = d.createObject({line}, {}, name, (a + b) * 0.5);
        return id != 0;
    });
    // An EXPECT and not an ASSERT, since GoogleTest's ASSERT macros return without a value and so
    // do not compile in a helper that returns an id.
    EXPECT_NE(id, 0u) << name;
    return id;
}

// Matching ignores case and runs in two steps. "wall" is also a part of "Wall 2", yet it finds
// Wall alone because a whole name wins. "stone" is no whole name but a part of exactly one, so it
// finds the kerb. "wal" is a part of two names and is refused, with both of them listed.
TEST(McpObjectLookup, TheExactNameFirstElseTheOneObjectHoldingIt)
{
    FakeHost host;
    const std::uint32_t wall = addObject(host, "Wall", {0, 0, 0}, {1, 0, 0});
    const std::uint32_t wall2 = addObject(host, "Wall 2", {0, 1, 0}, {1, 1, 0});
    const std::uint32_t kerb = addObject(host, "Kerb stone", {0, 2, 0}, {1, 2, 0});
    struct Case {
        const char* name;
        std::vector<std::uint32_t> ids;
        const char* message;
    };
    // A row expects either ids or a message, the other being empty: success leaves the message
    // empty, and a refusal leaves the id list empty. The names in a refusal stand in the order the
    // objects were created.
    const Case cases[] = {
        {"wall", {wall}, ""},
        {"WALL 2", {wall2}, ""},
        {"stone", {kerb}, ""},
        {"wal", {}, "2 objects have \"wal\" in their name: Wall, Wall 2. Give the whole name."},
        {"roof", {}, "No object is named \"roof\" (zelta_state lists the objects)."},
        {"", {}, "An object's name is needed."},
    };
    for (const Case& c : cases) {
        // Both outputs start empty for each row, so an expected empty list or message is about
        // this call and not about leftovers.
        std::vector<std::uint32_t> ids;
        std::string message;
        EXPECT_EQ(mcpFindObjects(host.s.vr, c.name, ids, message), c.ids.size() > 0) << c.name;
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
    // Thirteen poles are one more than the message names. None is called just "pole", so the
    // lookup falls through to the partial match and finds all thirteen.
    for (int i = 0; i < 13; ++i) addObject(host, ("Pole " + std::to_string(i)).c_str(), {0, 0, i}, {0, 0, i + 1});
    std::vector<std::uint32_t> ids;
    std::string message;
    EXPECT_FALSE(mcpFindObjects(host.s.vr, "pole", ids, message));
    // rfind with position 0 is a test for a prefix: the count must be the true 13 even though the
    // list after it is cut short. Pole 12 is the thirteenth object and so the one left out.
    EXPECT_EQ(message.rfind("13 objects have \"pole\" in their name: Pole 0, Pole 1,", 0), 0u) << message;
    EXPECT_EQ(message.find("Pole 12"), std::string::npos) << "twelve names at most: " << message;
}

// Several objects may carry the same name when case is ignored, and the tool then acts on each of
// them. Wall, wall and WALL are such a group here, while Wall 2 must stay outside it, being only a
// partial match.
TEST(McpSelectTool, NoneAllOrObjectsByNameAnsweredInTheFourthFrame)
{
    FakeHost host;
    const std::uint32_t a = addObject(host, "Wall", {0, 0, 0}, {1, 0, 0});
    const std::uint32_t b = addObject(host, "wall", {0, 1, 0}, {1, 1, 0});
    const std::uint32_t c = addObject(host, "WALL", {0, 2, 0}, {1, 2, 0});
    const std::uint32_t d = addObject(host, "Wall 2", {0, 3, 0}, {1, 3, 0});
    const std::string ida = std::to_string(a), idb = std::to_string(b), idc = std::to_string(c),
                      idd = std::to_string(d);
    // The fake host notes each selection as text: the word, the object's id and the mode. Mode 0
    // replaces the selection, 1 adds to it and 2 removes from it.
    struct Case {
        const char* args;
        std::vector<std::string> calls;
        double lines;         // selected afterwards
        const char* refusal;  // empty: answered in frame 4
    };
    // The rows run in order on one host, and each starts from the selection the row before left.
    // All gives 4 lines, replacing with the three walls gives 3, removing them gives 0 and adding
    // Wall 2 gives 1. The refused rows then expect that same 1, which shows that they changed
    // nothing. Moving a row changes the counts of those after it.
    const Case cases[] = {
        {R"({"what":"none","mode":"add"})", {"none"}, 0, ""},
        {R"({"what":"all"})", {"all"}, 4, ""},
        // Three objects share the name: the first takes the mode, the others are added together with it.
        {R"({"what":"object","name":"wall"})", {"object " + ida + " 0", "object " + idb + " 1", "object " + idc + " 1"}, 3, ""},
        {R"({"what":"object","name":"Wall","mode":"remove"})",
         {"object " + ida + " 2", "object " + idb + " 2", "object " + idc + " 2"}, 0, ""},
        {R"({"what":"object","name":"wall 2","mode":"add"})", {"object " + idd + " 1"}, 1, ""},
        {R"({"what":"object","name":"roof","mode":"add"})", {}, 1,
         "No object is named \"roof\" (zelta_state lists the objects)."},
        {R"({"what":"clouds"})", {}, 1, "what must be none, all or object."},
        {R"({"what":5})", {}, 1, "what must be none, all or object."},
    };
    McpAssistant assistant;
    for (const Case& k : cases) {
        // Only the record of calls is cleared between rows; the selection itself carries over.
        host.selections.clear();
        std::string result;
        const int frame = runCall(host, assistant, "zelta_select", k.args, result);
        EXPECT_EQ(host.selections, k.calls) << k.args;
        EXPECT_EQ(host.s.ctx.selectedEntities().size(), std::size_t(k.lines)) << k.args;
        // An empty string begins with its terminating zero, so this is true only for rows that
        // expect a refusal. Those are answered in the first frame, with no wait for a selection to
        // take effect.
        if (*k.refusal) {
            EXPECT_EQ(frame, 1) << k.args;
            EXPECT_TRUE(isError(result)) << k.args;
            EXPECT_EQ(plainText(result), k.refusal) << k.args;
            continue;
        }
        EXPECT_EQ(frame, 4) << k.args;
        EXPECT_FALSE(isError(result)) << result;
        const JsonValue answer = textOf(result);
        // The selection is checked twice, in the program's own state above and in the answer here.
        // A count cannot be -1, so an answer without the field cannot pass.
        EXPECT_EQ(answer.get("selection").get("lines").number(-1), k.lines) << result;
        EXPECT_EQ(answer.get("status").kind, JsonKind::String) << result;
    }

    // The selection names the objects it touches: through their lines, then the one picked whole.
    std::string result;
    // The argument's spelling only finds the objects; the answer gives each name as it is stored,
    // in the order of creation.
    runCall(host, assistant, "zelta_select", R"({"what":"object","name":"WALL"})", result);
    JsonValue selection = textOf(result).get("selection");
    EXPECT_EQ(jsonWrite(selection.get("objects")), R"(["Wall","wall","WALL"])") << result;
    runCall(host, assistant, "zelta_select", R"({"what":"none"})", result);
    // Here the object is picked whole, directly in the state, after the lines were deselected. It
    // must then be reported even though no selected line leads to it, and only this one although
    // two others share its name. The answer is read with zelta_state, since a call to zelta_select
    // would change the selection.
    host.s.vr.setSelectedObject(b);
    runCall(host, assistant, "zelta_state", "{}", result);
    selection = textOf(result).get("selection");
    EXPECT_EQ(selection.get("objects_count").number(-1), 1) << result;
    EXPECT_EQ(jsonWrite(selection.get("objects")), R"(["wall"])") << result;
}

// The angles describe where the eye stands as seen from the target: azimuth is a bearing clockwise
// from north (+y), so 90 is east (+x) and 180 is south, and elevation is the height above the
// horizontal. Each side goes from name to angles to direction and back to angles, so the two
// conversions are held to each other as well as to the table.
TEST(McpViewDirections, TheSidesLookFromWhereTheirNamesSay)
{
    struct Case {
        const char* side;
        std::array<double, 3> towardsEye;  // world, from the target
    };
    // The share of a diagonal bearing that falls on each horizontal axis. For iso at bearing 135
    // and height 35.264 degrees, the cosine 0.8165 times 0.7071 gives 0.577 east and 0.577 south,
    // and the sine gives 0.577 up, so the three axes count equally.
    const double s = std::sqrt(0.5);
    const Case cases[] = {
        {"top", {0, 0, 1}},    {"bottom", {0, 0, -1}}, {"front", {0, -1, 0}}, {"back", {0, 1, 0}},
        {"right", {1, 0, 0}},  {"left", {-1, 0, 0}},
        {"iso", {s * std::cos(35.264 * M_PI / 180), -s * std::cos(35.264 * M_PI / 180), std::sin(35.264 * M_PI / 180)}},
    };
    for (const Case& c : cases) {
        double az = -1, el = -1;
        // Asserted, because the angles are used below and would mean nothing if the name had not
        // been found.
        ASSERT_TRUE(lookupSide(c.side, az, el)) << c.side;
        const std::array<double, 3> d = mcpViewDirection(az, el);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(d[std::size_t(i)], c.towardsEye[std::size_t(i)], 1e-9) << c.side << i;
        double backAz = -1, backEl = -1;
        mcpAnglesOf(d, backAz, backEl);
        EXPECT_NEAR(backEl, el, 1e-9) << c.side;
        // Straight above or below the target the horizontal part of the direction vanishes, and no
        // bearing can be read back from it. Top and bottom are therefore checked for their
        // elevation only.
        if (std::abs(el) < 90) {
            EXPECT_NEAR(backAz, az, 1e-9) << c.side;
        }
    }
    double az = 0, el = 0;
    EXPECT_FALSE(lookupSide("Top", az, el)) << "the names are exact";
    EXPECT_FALSE(lookupSide("nowhere", az, el));
    // Straight down the heading comes from the side reference: the screen's right is east for north up.
    const std::array<double, 3> r = mcpSideReference(180);
    EXPECT_NEAR(r[0], 1, 1e-12);
    EXPECT_NEAR(r[1], 0, 1e-12);
    // A direction a hair west of north: the angle is about -0.057 degrees and must be wrapped to
    // about 359.943, not given as a negative number.
    mcpAnglesOf({-1e-3, 1, 0}, az, el);
    EXPECT_GE(az, 359.9) << "bearings run from 0 to below 360";
    EXPECT_LT(az, 360);
    // A zero vector points nowhere. The bearing must come out as a plain 0, and since az still
    // held almost 360 from the call before, this also shows that it is written.
    mcpAnglesOf({0, 0, 0}, az, el);
    EXPECT_EQ(az, 0);
}

// The parts share one host and one camera, so later expectations rest on the turns and zooms made
// before them.
TEST(McpViewTool, FramesTurnsMovesAndReportsFromTheDrawnView)
{
    FakeHost host;
    McpAssistant a;
    std::string result;
    // Without a project frame the call is refused in its first frame, even when it asks for
    // nothing but the report.
    EXPECT_EQ(runCall(host, a, "zelta_view", "{}", result), 1);
    EXPECT_EQ(plainText(result), "The 3D view has no project frame yet: open a project or a cloud first.");
    host.hasFrame = true;

    // No arguments: only the report, in the fifth frame; zoom_to adds two.
    EXPECT_EQ(runCall(host, a, "zelta_view", "{}", result), 5);
    // The whole text is compared, so the order of the fields and the rounding are part of the
    // check: the camera stands at 35.264 degrees and is reported as 35.26.
    EXPECT_EQ(plainText(result), R"({"camera":{"target":[0,0,0],"azimuth_deg":135,"elevation_deg":35.26,"distance":20,)"
                                 R"("length_unit":"m","projection":"perspective","view_width_px":640,"view_height_px":480}})");
    EXPECT_TRUE(host.viewCalls.empty());
    // In eye mode the view has to go back to orbiting before it can be framed, so the order of the
    // two recorded calls matters. The zooms in the table below expect no such first call any more.
    host.eyeMode = true;
    EXPECT_EQ(runCall(host, a, "zelta_view", R"({"zoom_to":"all"})", result), 7);
    EXPECT_EQ(host.viewCalls, (std::vector<std::string>{"orbit again", "frame all"}));

    struct Case {
        const char* args;
        std::vector<std::string> calls;
        const char* refusal;
    };
    // The rows share the camera. look = top leaves it at 180 and 90, so the row that gives only a
    // bearing of 90 expects "turn 90 90"; the next one clamps 120 to 90 and takes true as the
    // number 1. The box corners may come in any order: they are sorted axis by axis, 10 5 3 and 0
    // 0 1 becoming 0 0 1 .. 10 5 3. A list that is too short, or that holds a string in place of a
    // number, is refused before the view moves.
    const Case cases[] = {
        {R"({"zoom_to":"box","min":[10,5,3],"max":[0,0,1]})", {"box 0 0 1 .. 10 5 3"}, ""},
        {R"({"zoom_to":"box","min":[0,0,0]})", {}, "zoom_to = box needs min and max, three numbers each."},
        {R"({"zoom_to":"box","min":[0,0],"max":[1,1,1]})", {}, "zoom_to = box needs min and max, three numbers each."},
        {R"({"zoom_to":"point","at":[1,2,3]})", {"orbit about"}, ""},
        {R"({"zoom_to":"point","at":[1,"2",3]})", {}, "zoom_to = point needs at, three numbers."},
        {R"({"zoom_to":"object","name":"Kerb"})", {"box 0 0 0 .. 4 0 0"}, ""},
        {R"({"zoom_to":"object","name":"nothing"})", {}, "No object is named \"nothing\" (zelta_state lists the objects)."},
        {R"({"zoom_to":"selection"})", {}, "Nothing is selected to zoom to."},
        {R"({"zoom_to":"everything"})", {}, "zoom_to must be all, selection, object, box or point."},
        {R"({"look":"top"})", {"turn 180 90"}, ""},
        {R"({"look":"up"})", {}, "look must be top, bottom, front, back, left, right or iso."},
        // Only the bearing: the height stays; a height above straight up is straight up.
        {R"({"azimuth_deg":90})", {"turn 90 90"}, ""},
        {R"({"elevation_deg":120,"azimuth_deg":true})", {"turn 1 90"}, ""},
        {R"({"projection":"isometric"})", {}, "projection must be perspective or orthographic."},
    };
    // Added before the loop for the row that zooms to it by name; its box is that of its one line,
    // flat in y and z.
    addObject(host, "Kerb", {0, 0, 0}, {4, 0, 0});
    for (const Case& c : cases) {
        host.viewCalls.clear();
        const int frame = runCall(host, a, "zelta_view", c.args, result);
        EXPECT_EQ(host.viewCalls, c.calls) << c.args;
        EXPECT_EQ(isError(result), *c.refusal != 0) << c.args << result;
        if (*c.refusal) {
            EXPECT_EQ(plainText(result), c.refusal) << c.args;
        } else {
            // The frame follows from the arguments: a zoom takes 7 frames, while a turn alone is
            // answered in 5 like the bare report.
            EXPECT_EQ(frame, std::string(c.args).find("zoom_to") != std::string::npos ? 7 : 5) << c.args;
        }
    }

    // The selected lines frame the selection.
    host.s.addLine({2, 2, 0}, {6, 3, 1});
    {
        // The view's line list and the selection are changed together under the state's mutex, and
        // the block ends before the tool is called, so the test does not hold the lock while the
        // tool runs.
        std::lock_guard lock(host.s.vr.stateMutex);
        host.s.vr.lines.clear();
        LineRecord r;
        r.a = {2, 2, 0};
        r.b = {6, 3, 1};
        host.s.vr.lines.push_back(r);
        // The selection holds positions in the list, not ids. The list was cleared first, so the
        // new record stands at 0.
        host.s.vr.selectedLines = {0};
    }
    host.viewCalls.clear();
    runCall(host, a, "zelta_view", R"({"zoom_to":"selection"})", result);
    EXPECT_EQ(host.viewCalls, std::vector<std::string>{"box 2 2 0 .. 6 3 1"}) << result;

    struct Distance {
        const char* args;
        double before, after;
        bool orthographic;
    };
    // A zoom factor divides the distance: 20 by 2 is 10, and 20 by 0.5 is 40. The result stays
    // between 0.05 and 1e6, a zoom of 0 or a negative distance is passed over without a refusal,
    // and changing the projection leaves the distance alone.
    const Distance distances[] = {
        {R"({"distance":0.01})", 20, 0.05, false},  {R"({"zoom":2})", 20, 10, false},
        {R"({"zoom":0})", 20, 20, false},           {R"({"distance":-3,"zoom":0.5})", 20, 40, false},
        {R"({"distance":1e300})", 20, 1e6, false},  {R"({"projection":"orthographic"})", 20, 20, true},
    };
    for (const Distance& d : distances) {
        // Distance and projection are put back for each row, because the tool writes to this same
        // camera and the results would otherwise build on each other.
        host.cam.distance = d.before;
        host.cam.orthographic = false;
        runCall(host, a, "zelta_view", d.args, result);
        EXPECT_EQ(textOf(result).get("camera").get("distance").number(-1), d.after) << d.args << result;
        EXPECT_EQ(host.cam.orthographic, d.orthographic) << d.args;
    }

    // A zoom applied before a refused turn stays: nothing is undone.
    host.viewCalls.clear();
    runCall(host, a, "zelta_view", R"({"zoom_to":"all","look":"sideways"})", result);
    EXPECT_TRUE(isError(result));
    EXPECT_EQ(host.viewCalls, std::vector<std::string>{"frame all"});
}

// Each test gets a fresh folder, host and assistant. The environment belongs to the whole process,
// so what SetUp changes there TearDown has to put back, or the tests after it would run with a
// folder that is gone.
class McpFileTools : public testing::Test {
protected:
    void SetUp() override
    {
        // The Trash of this test only.
        const char* data = std::getenv("XDG_DATA_HOME");
        // Copied into a string, because the pointer from getenv may stop being valid once setenv
        // changes the variable.
        if (data) savedData_ = data;
        // Kept apart from the value, since a variable that is set but empty is not the same as one
        // that is unset, and TearDown restores each as it was.
        hadData_ = data != nullptr;
        ::setenv("XDG_DATA_HOME", (dir_.path() / "share").c_str(), 1);
    }
    void TearDown() override
    {
        if (hadData_)
            ::setenv("XDG_DATA_HOME", savedData_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    // This only builds the path and creates nothing, so it serves for files that must be missing
    // too.
    std::string at(const std::string& name) const { return (dir_.path() / name).string(); }
    test::TempDir dir_;
    std::string savedData_;
    bool hadData_ = false;
    FakeHost host;
    McpAssistant a;
    std::string result;
};

// Projects and clouds go different ways. A project replaces the open one, so unsaved work stands
// in its way; a cloud is added to it, so unsaved work does not matter, but a running VR session
// does.
TEST_F(McpFileTools, OpenSortsProjectsFromCloudsAndKeepsUnsavedWork)
{
    fs::create_directories(dir_.path() / "scan");
    // The two JSON files hold the same two characters, so only their names can tell the scan's
    // metadata, which is picked like a cloud, from a project. The project's ending is in capitals
    // and must be recognised all the same.
    test::writeFile(dir_.path() / "scan/metadata.json", "{}");
    test::writeFile(dir_.path() / "site.JSON", "{}");
    test::writeFile(dir_.path() / "site.zelta", "x");
    test::writeFile(dir_.path() / "cloud.las", "x");
    test::writeFile(dir_.path() / "notes.doc", "x");
    struct Case {
        std::string path;
        bool unsaved, discard, vr, busy;
        std::string opened;   // the open flow's call, empty for a refusal
        std::string answer;   // the refusal, or the start of the answer's result
    };
    const std::string unsavedRefusal =
        "The project that is open (Untitled_1) has unsaved changes, and opening another replaces it. Ask the user to "
        "save it (Ctrl+S in ZELTA), or call again with discard_changes: true if they say the changes may be lost.";
    // The rows differ in one condition at a time where they can. site.zelta with unsaved work is
    // refused, then opened once discarding is allowed; it also opens during a VR session, where
    // cloud.las is turned away. A folder that exists is answered like a missing file, and a bare
    // file name is refused rather than looked up in some working folder.
    const Case cases[] = {
        {"", false, false, false, false, "", "zelta_open needs path."},
        {at("missing.las"), false, false, false, false, "", "No such file: " + at("missing.las")},
        {at("scan"), false, false, false, false, "", "No such file: " + at("scan")},
        {"cloud.las", false, false, false, false, "", "zelta_open needs the file's full path: cloud.las"},
        {at("cloud.las"), false, false, false, true, "", "ZELTA is loading something already; call zelta_wait first."},
        {at("scan/metadata.json"), true, false, false, false, "picked " + at("scan/metadata.json"),
         "Adding metadata.json to the open project."},
        {at("site.JSON"), false, false, false, false, "project " + at("site.JSON"), "Opening the project site.JSON."},
        {at("site.zelta"), true, false, false, false, "", unsavedRefusal},
        {at("site.zelta"), true, true, false, false, "project " + at("site.zelta"),
         "Opening the project site.zelta. ZELTA first asks the user in its window whether to save the changes"},
        {at("site.zelta"), false, false, true, false, "project " + at("site.zelta"), "Opening the project site.zelta."},
        {at("cloud.las"), false, false, true, false, "", "A VR session is running: a cloud cannot be loaded now."},
        {at("cloud.las"), false, false, false, false, "picked " + at("cloud.las"), "Adding cloud.las to the open project."},
        {at("notes.doc"), false, false, false, false, "", "notes.doc: " + unsupportedCloudText()},
    };
    for (const Case& c : cases) {
        host.opened.clear();
        // Each flag is set anew for every row, so that no condition outlives its row on the shared
        // host.
        host.unsaved = c.unsaved;
        host.vr = c.vr;
        host.busyOpening = c.busy;
        // Consent is sent as the number 1 and not as true, which the tool has to accept as a yes.
        // The path is written through jsonString so that its characters are escaped properly.
        const std::string args = "{\"path\":" + jsonString(c.path) + ",\"discard_changes\":" + (c.discard ? "1" : "false") + "}";
        const int frame = runCall(host, a, "zelta_open", args.c_str(), result);
        if (c.opened.empty()) {
            // A refusal must come before the open flow starts: nothing is recorded, and the answer
            // comes in the first frame.
            EXPECT_TRUE(host.opened.empty()) << args;
            EXPECT_EQ(frame, 1) << args;
            EXPECT_TRUE(isError(result)) << args;
            EXPECT_EQ(plainText(result), c.answer) << args;
            continue;
        }
        EXPECT_EQ(host.opened, std::vector<std::string>{c.opened}) << args;
        EXPECT_EQ(frame, 5) << args;
        const JsonValue answer = textOf(result);
        // Only the start is compared, as the advice on what to call next follows it and is checked
        // on its own below.
        EXPECT_EQ(answer.get("result").asString().rfind(c.answer, 0), 0u) << result;
        EXPECT_NE(answer.get("result").asString().find("Call zelta_wait, then zelta_state."), std::string::npos);
        EXPECT_EQ(answer.get("status").asString(), "AI assistant: opening " + fs::path(c.path).filename().string());
    }
}

// The answer is held back until the read has ended, but not without limit. A read that ends in
// frame 2 is still answered in frame 5, one that ends in frame 40 is answered in 41, and one that
// does not end, because the user is being asked first, is answered in 5 as well. The reader's
// notes appear only when the project really opened.
TEST_F(McpFileTools, AProjectOpenAnswersOnceTheFileIsReadWithWhatTheReaderMendedOrWhyItRefusedIt)
{
    test::writeFile(dir_.path() / "site.zelta", "x");
    const std::string note = "The last save could not be read; the save before it was opened.";
    const std::string refusal = "Load failed: " + at("site.zelta") + " is not a ZELTA project (too short)";
    host.readNotes = {note};
    struct Case {
        std::uint64_t landsAt;  // 0: it does not land (the user is asked first)
        bool refused;           // the read ends without the project
        int answeredIn;
        bool notes;
    } cases[] = {{0, false, 5, false}, {2, false, 5, true}, {40, false, 41, true}, {2, true, 5, false}, {40, true, 41, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.landsAt) + (c.refused ? " refused" : ""));
        // The counter restarts so that the frame in which the file lands and the frame of the
        // answer are both counted from this call.
        host.frames = 0;
        host.openLandsAt = c.landsAt;
        host.refusal = c.refused ? refusal : "";
        EXPECT_EQ(runCall(host, a, "zelta_open", ("{\"path\":" + jsonString(at("site.zelta")) + "}").c_str(), result),
                  c.answeredIn);
        EXPECT_FALSE(isError(result)) << "the open was asked for; what became of it is the answer's";
        const JsonValue answer = textOf(result);
        const std::string said = answer.get("result").asString();
        EXPECT_EQ(said.find(note) != std::string::npos, c.notes) << said;
        // A note is given twice, within the sentence and as an item of its own list; without a
        // note the list is empty.
        EXPECT_EQ(answer.get("notes").items.size(), c.notes ? 1u : 0u) << result;
        EXPECT_EQ(said.find("ZELTA refused the file -- " + refusal + ". The project that was open stays.") != std::string::npos,
                  c.refused)
            << said;
        EXPECT_NE(said.find("Call zelta_wait, then zelta_state."), std::string::npos);
    }
}

// The notice may still hold notes from earlier opens, and these must not be passed off as
// belonging to this file. In the third row far.las is there before and cloud.las adds its own, and
// only the latter is answered.
TEST_F(McpFileTools, ACloudOpenAnswersWithTheNotesItsOwnOpenAddedNotThoseTheNoticeHeldBefore)
{
    test::writeFile(dir_.path() / "cloud.las", "x");
    const std::string earlier = "far.las: its coordinates are far from the project's origin.";
    const std::string own = "cloud.las: its coordinate system records could not be read.";
    struct Case {
        std::vector<std::string> keptBefore;
        std::string added;
        std::vector<std::string> answered;
    } cases[] = {
        {{}, "", {}},
        {{earlier}, "", {}},
        {{earlier}, own, {own}},
        {{}, own, {own}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keptBefore.size()) + " kept, added '" + c.added + "'");
        // The notice is replaced for each row, which also removes the note that the row before
        // added.
        host.kept = c.keptBefore;
        host.openNote = c.added;
        runCall(host, a, "zelta_open", ("{\"path\":" + jsonString(at("cloud.las")) + "}").c_str(), result);
        const JsonValue answer = textOf(result);
        std::vector<std::string> notes;
        for (const JsonValue& n : answer.get("notes").items) notes.push_back(n.asString());
        EXPECT_EQ(notes, c.answered) << result;
        // The earlier note must be absent from the sentence too, not only from the list.
        EXPECT_EQ(answer.get("result").asString().find(earlier), std::string::npos) << result;
    }
}

TEST_F(McpFileTools, ExportWritesTheDrawingAsDxfAndNeverLosesAFile)
{
    host.s.addLine({0, 0, 0}, {5, 0, 0});
    host.s.addLine({5, 0, 0}, {5, 3, 0});
    // The content is no DXF at all, so any write to the file shows up in the comparisons below.
    test::writeFile(dir_.path() / "old.dxf", "the user's own drawing");
    struct Case {
        std::string args;
        std::string refusal;
    };
    const std::string old = at("old.dxf");
    // The rows also fix the order of the checks. An unknown kind with a new name is refused for
    // its kind, but with the name of an existing file it is refused for that file first.
    // Overwriting covers files only: a folder of that name is refused even with consent.
    const Case cases[] = {
        {R"({"kind":"dxf"})", "zelta_export needs path."},
        {R"({"kind":"dxf","path":"out.dxf"})", "The folder of out.dxf does not exist."},
        {R"({"kind":"dxf","path":")" + at("none/out.dxf") + "\"}", "The folder of " + at("none/out.dxf") + " does not exist."},
        {R"({"kind":"dxf","path":")" + old + "\"}",
         old + " exists already. Pick another name, or call again with overwrite: true if the user wants it replaced."},
        {R"({"kind":"xyz","path":")" + at("out.xyz") + "\"}", "kind must be dxf or mesh."},
        {R"({"kind":"xyz","path":")" + old + "\"}", old + " exists already. Pick another name, or call again with "
                                                          "overwrite: true if the user wants it replaced."},
        {R"({"kind":"dxf","path":")" + at("out.txt") + "\"}", "A DXF file's name must end in .dxf."},
        {R"({"kind":"dxf","path":")" + at("share") + "\",\"overwrite\":true}", at("share") + " is a folder; a file cannot replace it."},
    };
    // Made after the table, which holds only text, but before the first call; without it the last
    // row would not meet a folder.
    fs::create_directories(dir_.path() / "share");
    for (const Case& c : cases) {
        EXPECT_EQ(runCall(host, a, "zelta_export", c.args.c_str(), result), 1) << c.args;
        EXPECT_TRUE(isError(result)) << c.args;
        EXPECT_EQ(plainText(result), c.refusal) << c.args;
    }
    EXPECT_EQ(test::readFile(old), "the user's own drawing") << "a refused export touches nothing";
    EXPECT_FALSE(fs::exists(dir_.path() / "out.txt"));

    // The ending is accepted in capitals, and the name is kept as given.
    const std::string out = at("drawing.DXF");
    EXPECT_EQ(runCall(host, a, "zelta_export", (R"({"kind":"dxf","path":")" + out + "\"}").c_str(), result), 1);
    EXPECT_FALSE(isError(result)) << result;
    EXPECT_EQ(plainText(result), "Exported 2 lines -> " + out);
    EXPECT_EQ(host.s.vr.statusText(), "AI assistant: Exported 2 lines -> " + out);
    DxfImport back;
    std::string error;
    // Read back with the program's own reader, so the count in the answer is held against what is
    // in the file.
    ASSERT_TRUE(readDxf(out, back, &error, false)) << error;
    EXPECT_EQ(back.lines.size(), 2u);

    // Replacing: the old file stays where it is until the new one is whole. A write that fails part way (as a
    // kill or a full disk would end it) leaves the old file as it was, and nothing goes to the Trash.
    {
        // The failure lasts as long as this object. The block closes right after the call, so the
        // reads and the second export below meet a working disk.
        platform::FileFailureScope failing(platform::FileOp::Write, 1, ENOSPC, 0);
        runCall(host, a, "zelta_export", (R"({"kind":"dxf","overwrite":true,"path":")" + old + "\"}").c_str(), result);
    }
    EXPECT_TRUE(isError(result)) << result;
    EXPECT_NE(plainText(result).find("; the file that was there is as it was"), std::string::npos) << result;
    EXPECT_EQ(test::readFile(old), "the user's own drawing");
    // The same call again now succeeds, so the failed attempt left nothing behind that blocks the
    // next.
    runCall(host, a, "zelta_export", (R"({"kind":"dxf","overwrite":true,"path":")" + old + "\"}").c_str(), result);
    EXPECT_FALSE(isError(result)) << result;
    EXPECT_EQ(plainText(result), "Exported 2 lines -> " + old + "; it replaced the file that was there");
    ASSERT_TRUE(readDxf(old, back, &error, false)) << error;
    EXPECT_EQ(back.lines.size(), 2u);
    // SetUp pointed the data folder at share, so the Trash would be found here. The old file is
    // replaced in place and not moved there.
    EXPECT_FALSE(fs::exists(dir_.path() / "share/Trash/files/old.dxf"));
    for (const fs::directory_entry& e : fs::directory_iterator(dir_.path()))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << "no temporary is left: " << e.path();
}

// With a coordinate system set, the answer ends in brackets with the unit and the system; without
// one, as in the export test above, it ends at the path.
TEST_F(McpFileTools, ExportNamesTheProjectsUnitAndSystemAfterThePath)
{
    host.s.addLine({0, 0, 0}, {5, 0, 0});
    std::string why;
    ASSERT_TRUE(coordinateSystemFromEpsg(2903, 0, 0, host.system, why)) << why;
    const std::string out = at("site.dxf");
    runCall(host, a, "zelta_export", (R"({"kind":"dxf","path":")" + out + "\"}").c_str(), result);
    ASSERT_FALSE(isError(result)) << result;
    const std::string said =
        "Exported 1 lines -> " + out + " (US survey feet, EPSG 2903 NAD83(HARN) / New Mexico Central (ftUS))";
    EXPECT_EQ(plainText(result), said);
    // The status line repeats the answer word for word after the assistant's prefix, so the user
    // and the assistant read the same result.
    EXPECT_EQ(host.s.vr.statusText(), "AI assistant: " + said);
}

TEST_F(McpFileTools, ExportCountsEveryEntityItWrites)
{
    host.s.addLine({0, 0, 0}, {5, 0, 0});
    host.s.vr.editDrawing([](draw::Drawing& d) {
        // These points only carry the shapes: the polyline's corners here, the circle's centre and
        // the text's place below. They are not exported as entities, which is why neither the
        // summary nor the outside count has any points.
        const std::uint32_t a = d.createPoint({0, 2, 0}), b = d.createPoint({4, 2, 0}), c = d.createPoint({4, 6, 0});
        d.addPolyline({a, b, c}, false);
        d.addCircle(d.createPoint({10, 10, 0}), 2.0, {0, 0, 1});
        d.addText(draw::KindText, d.createPoint({1, 8, 0}), "Gate", 0.5, 0, {0, 0, 1}, 0, 0);
        return true;
    });
    const std::string out = at("mixed.dxf");
    runCall(host, a, "zelta_export", (R"({"kind":"dxf","path":")" + out + "\"}").c_str(), result);
    ASSERT_FALSE(isError(result)) << result;
    const std::string summary = plainText(result);
    EXPECT_EQ(summary.rfind("Exported 1 lines + 1 polyline(s) + 1 circle(s) or arc(s) + 1 text(s)", 0), 0u) << summary;
    // This stands after the checks that need no Python, so those have run whatever is installed.
    ZELT_REQUIRE_PYTHON("ezdxf");
    // An outside reader's count of the file's entities by kind is what the answer says.
    std::string counted;
    // The path goes in as an argument and not inside the script, so it needs no quoting there. The
    // kinds are sorted to give the output a fixed order.
    ASSERT_TRUE(test::runTool({test::kPython, "-c",
                               "import sys, ezdxf, collections\n"
                               "c = collections.Counter(e.dxftype() for e in ezdxf.readfile(sys.argv[1]).modelspace())\n"
                               "print(' '.join('%s=%d' % kv for kv in sorted(c.items())))",
                               out},
                              counted))
        << counted;
    EXPECT_EQ(counted, "CIRCLE=1 LINE=1 POLYLINE=1 TEXT=1\n") << summary;
}

// The kind alone chooses the exporter, and four different endings pass through it. selection_only
// may be left out, which means false, or be given as a truth value or as 0 or 1.
TEST_F(McpFileTools, ExportOfKindMeshGoesToTheMeshExport)
{
    struct Case {
        std::string args;
        bool selectedOnly;
    } cases[] = {
        {R"({"kind":"mesh","path":")" + at("a.glb") + "\"}", false},
        {R"({"kind":"mesh","selection_only":0,"path":")" + at("b.obj") + "\"}", false},
        {R"({"kind":"mesh","selection_only":true,"path":")" + at("c.stl") + "\"}", true},
        {R"({"kind":"mesh","selection_only":1,"path":")" + at("d.ply") + "\"}", true},
    };
    for (const Case& c : cases) {
        host.meshExports.clear();
        EXPECT_EQ(runCall(host, a, "zelta_export", c.args.c_str(), result), 1) << c.args;
        EXPECT_FALSE(isError(result)) << result;
        // Asserted, because the next line reads the first entry. The record is cleared for each
        // row, so one entry means this call exported exactly once.
        ASSERT_EQ(host.meshExports.size(), 1u) << c.args;
        EXPECT_EQ(host.meshExports[0].second, c.selectedOnly) << c.args;
        EXPECT_EQ(plainText(result).rfind("Exported 1 object(s), ", 0), 0u) << result;
    }
}

TEST_F(McpFileTools, ExportWritesTheContoursAsTheDrawEditExportDoes)
{
    host.s.addLine({0, 0, 0}, {5, 0, 0});
    auto contours = std::make_shared<ContourLines>();
    // The contours share one list of flat points, and each takes a run of it by first and count:
    // the closed one takes points 0 to 2, the open one 3 and 4. The height is not in the points
    // but comes from the contour's elevation.
    contours->points = {{0, 0}, {4, 0}, {4, 4}, {1, 1}, {2, 1}};
    ContourLine open, closed;
    open.first = 3, open.count = 2, open.elevation = 2.0f;
    closed.first = 0, closed.count = 3, closed.elevation = 5.0f, closed.major = 1, closed.closed = 1;
    // The open contour is listed first although its points lie last, so a writer that went by the
    // points and not by the runs would not pass the checks below.
    contours->lines = {open, closed};
    host.s.vr.setContourLines(contours);
    const std::string out = at("site.dxf");
    runCall(host, a, "zelta_export", (R"({"kind":"dxf","path":")" + out + "\"}").c_str(), result);
    EXPECT_FALSE(isError(result)) << result;
    EXPECT_EQ(plainText(result), "Exported 1 lines + 2 contour(s) -> " + out);
    DxfImport back;
    std::string error;
    ASSERT_TRUE(readDxf(out, back, &error, false)) << error;
    EXPECT_EQ(back.lines.size(), 1u);
    ASSERT_EQ(back.polylines.size(), 2u) << "one 3D polyline per contour line";
    // The polylines come back in the order of the contour list, the open one at 0 and the closed
    // one at 1.
    EXPECT_FALSE(back.polylines[0].closed);
    EXPECT_TRUE(back.polylines[1].closed);
    EXPECT_EQ(back.polylines[1].points.size(), 3u);
    EXPECT_NEAR(back.polylines[1].points[0].z, 5.0, 1e-9) << "at its level";
}

// Each look turns the one camera there is, takes the picture and goes on, and the camera has to
// stand where it was at the end, also when a look is refused or a render fails.
TEST_F(McpFileTools, ScreenshotLooksRenderEachSideAndPutTheCameraBack)
{
    runCall(host, a, "zelta_screenshot", R"({"looks":["top"]})", result);
    EXPECT_EQ(plainText(result), "Screenshot: looks needs a point cloud or a project open.");
    host.hasFrame = true;

    const std::string shot = at("shot.PNG");
    runCall(host, a, "zelta_screenshot", ("{\"looks\":[\"top\",\"current\",\"iso\"],\"save_to\":" + jsonString(shot) + "}").c_str(), result);
    // The current view and iso give the same angles because the camera starts in the iso
    // direction; "current" takes the camera's own angles, not those left by the top view before
    // it.
    EXPECT_EQ(host.captures, (std::vector<std::string>{"180 90", "135 35.264", "135 35.264"}));
    EXPECT_EQ(host.cam.azimuthDeg, 135);
    EXPECT_EQ(host.cam.elevationDeg, 35.264) << "the camera is back where it was";
    JsonValue r;
    ASSERT_TRUE(JsonValue::parse(result, r)) << result;
    // One entry for each of the three pictures, then one for the text that describes them.
    ASSERT_EQ(r.get("content").size(), 4u) << result;
    EXPECT_EQ(r.get("content").at(std::uint64_t(2)).get("mimeType").asString(), "image/jpeg");
    // With several looks each file gets its side's name before the ending, shot.PNG becoming
    // shot_top.PNG. The files are PNG at full size, while the pictures in the answer are JPEG.
    EXPECT_EQ(r.get("content").at(std::uint64_t(3)).get("text").asString(),
              "The 3D view, 1: top (120 x 80 px, saved full size to " + at("shot_top.PNG") + "); 2: current (120 x 80 px, "
              "saved full size to " + at("shot_current.PNG") + "); 3: iso (120 x 80 px, saved full size to " +
              at("shot_iso.PNG") + "). The camera is back where it was.");
    EXPECT_TRUE(fs::exists(at("shot_iso.PNG")));

    struct Case {
        const char* args;
        std::size_t pictures;
        const char* text;  // the refusal, or a part of the text
    };
    // In the first row top is already rendered when the unknown side is met, so there is one
    // capture but no picture in the answer. The second row asks for eight looks and gets the first
    // six, ending at bottom. In the third the wrong ending costs only the saved file: the picture
    // is still given, and the text says that it was not saved.
    const Case cases[] = {
        {R"({"looks":["top","nowhere"]})", 0, "Screenshot: no such side as \"nowhere\"."},
        {R"({"looks":["top","back","left","right","front","bottom","iso","top"]})", 6, "6: bottom (120 x 80 px)"},
        {R"({"looks":["top"],"save_to":"/tmp/shot"})", 1, "1: top (120 x 80 px, NOT saved: save_to must end in .png)"},
    };
    for (const Case& c : cases) {
        host.captures.clear();
        runCall(host, a, "zelta_screenshot", c.args, result);
        ASSERT_TRUE(JsonValue::parse(result, r)) << result;
        EXPECT_EQ(isError(result), c.pictures == 0) << c.args;
        EXPECT_EQ(host.captures.size(), c.pictures == 0 ? 1u : c.pictures) << c.args;
        const JsonValue& contents = r.get("content");
        EXPECT_EQ(contents.size(), c.pictures == 0 ? 1u : c.pictures + 1) << c.args;
        // The text is the last entry, whether pictures stand before it or a refusal stands alone.
        EXPECT_NE(contents.at(contents.size() - 1).get("text").asString().find(c.text), std::string::npos) << result;
        EXPECT_EQ(host.cam.azimuthDeg, 135) << c.args;
    }
    // The camera is turned away from 135 for the left side before the render fails, so the old
    // bearing below has to be put back on the failure path as well.
    host.viewFails = true;
    runCall(host, a, "zelta_screenshot", R"({"looks":["left"]})", result);
    EXPECT_EQ(plainText(result), "Screenshot: the view has not been drawn yet.");
    EXPECT_EQ(host.cam.azimuthDeg, 135) << "a failed render puts the camera back too";
}

}  // namespace
}  // namespace zelt::links
