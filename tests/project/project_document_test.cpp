// The project document: exact round trips of a full scene, JSON that outside tools accept and may rewrite,
// and documents that are damaged, old or hostile.
#include <gtest/gtest.h>
#include "scene/vr_shared.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <sstream>

#include "project/document_io.h"
#include "project/json_cursor.h"
#include "project/json_text.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "scene_fixture.h"
#include "support/outside_tools.h"
#include "support/test_files.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

using test::readFile;
using test::writeFile;

// Saves the scene with the same fixed inputs each time, so two scenes that hold the same data must
// give the same text, and any difference between two results comes from the scenes. The inputs
// refer to local vectors by address; those live until after saveProjectJson has filled the text.
std::string writeScene(VrShared& vr)
{
    ProjectSaveInputs in;
    in.projectPath = "/tmp/p/job.zelta";
    in.layout = "[Window][x]\nPos=1,2\n";
    in.sections = "1,0,1";
    in.panels = "abc";
    // The first cloud lies below the project's own folder and the second in a neighbouring one, so
    // both positions relative to the document occur.
    in.cloudPath = "/tmp/p/scans/a.las";
    std::vector<std::string> clouds{"/tmp/p/scans/a.las", "/tmp/q/b.las"};
    in.cloudPaths = &clouds;
    std::vector<std::string> states{"a|1,2,3", "b|0"};
    in.cloudStates = &states;
    ProjectInfo info;
    info.project = "Bridge \"B\"";
    info.notes = "two\nlines";
    in.info = &info;
    // The bytes hold a value above 127 and a zero, so a writer that took them for a C string would
    // stop after four of the seven.
    std::vector<std::uint8_t> thumb{0x89, 'P', 'N', 'G', 0, 1, 2};
    in.thumbnail = &thumb;
    in.analysisSettings = "beta=1";
    std::string text;
    saveProjectJson(text, vr, in);
    return text;
}

// Loads text as if it stood beside the project path of writeScene, and returns the window layout
// the loader hands out. A refused load is recorded as a failure but does not stop the test, so the
// checks that follow then run on whatever the scene holds.
std::string readBack(const std::string& text, VrShared& into, ProjectLoadReport* report = nullptr)
{
    std::string error;
    ProjectLoadRequest req;
    std::string layout;
    req.layout = &layout;
    EXPECT_TRUE(loadProjectText(text, "/tmp/p/job.json", into, req, error, report)) << error;
    return layout;
}

// The first line where two texts differ, for readable failures.
std::string firstDifference(const std::string& a, const std::string& b)
{
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int n = 1;; ++n) {
        // When the last line has no newline, the next getline fails without clearing its string,
        // which then still holds the previous line. Comparing "a" with "a\na" gives equal strings
        // in the second round; only ga differing from gb shows that one text is longer. Line ends
        // are dropped, so a missing final newline alone gives an empty result.
        bool ga = bool(std::getline(sa, la)), gb = bool(std::getline(sb, lb));
        if (!ga && !gb) return "";
        if (la != lb || ga != gb) return "line " + std::to_string(n) + ":\n  " + la + "\n  " + lb;
    }
}

TEST(ProjectDocument, FullSceneWritesReadsAndWritesAgainByteForByte)
{
    VrShared a;
    test::fillFullScene(a);
    const std::string first = writeScene(a);
    VrShared b;
    b.gradientPresets = a.gradientPresets;  // the user's colour scales belong to the program, not the project
    ProjectLoadReport report;
    EXPECT_EQ(readBack(first, b, &report), "[Window][x]\nPos=1,2\n");
    // The streamed part runs only when the expectation fails, so front() is not called on an empty
    // list of notes.
    EXPECT_TRUE(report.notes.empty()) << report.notes.front();
    EXPECT_FALSE(report.changed);
    const std::string second = writeScene(b);
    // Comparing inside EXPECT_TRUE and streaming firstDifference limits a failure to one pair of
    // lines; EXPECT_EQ would print both whole documents.
    EXPECT_TRUE(first == second) << firstDifference(first, second);
    // The drawing survives record for record (not rebuilt from lines).
    EXPECT_EQ(a.drawing.entities.size(), b.drawing.entities.size());
    EXPECT_EQ(a.drawing.objects.size(), b.drawing.objects.size());
    EXPECT_EQ(b.drawing.defs.size(), a.drawing.defs.size());
    ASSERT_EQ(b.dimensions.size(), std::size_t(kDimensionKindCount));
    // Quotes, square brackets and braces in a name are the characters that would upset a reader
    // that looks for the end of a string or a block by searching for them.
    EXPECT_EQ(std::string(b.layers[1].name), "Walls \"old\" [x]{y}");
    EXPECT_EQ(b.classNames[7], "Low | noise");
    EXPECT_EQ(b.specCamAbsX.load(), 1234567.125);
    EXPECT_FLOAT_EQ(b.ctrlHudUp[2].load(), 0.07f);
}

TEST(ProjectDocument, OutsideParsersAcceptItAndTheirRewriteStillReads)
{
    VrShared a;
    test::fillFullScene(a);
    const std::string text = writeScene(a);
    test::TempDir dir;
    writeFile(dir / "doc.json", text);
    std::string said;
    // Python decodes the file as strict UTF-8 before it parses, so a stray byte in any name fails
    // here just as broken syntax does.
    ASSERT_TRUE(test::runTool({test::kPython, "-c",
                               "import json,sys; json.load(open(sys.argv[1], encoding='utf-8'))",
                               (dir / "doc.json").string()},
                              said))
        << "python's json module refused the document: " << said;
    // Reordered keys, another indentation and every non-ASCII character escaped, as json.dump writes them.
    ASSERT_TRUE(test::runTool({test::kPython, "-c",
                               "import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8'));"
                               " d=dict(reversed(list(d.items())));"
                               " json.dump(d, open(sys.argv[2], 'w'), indent=1, sort_keys=False)",
                               (dir / "doc.json").string(), (dir / "edited.json").string()},
                              said))
        << said;
    VrShared b;
    b.gradientPresets = a.gradientPresets;
    // Python has reversed the top-level members and printed each number in its own shortest form.
    // Getting the first text back therefore needs a reader that does not depend on member order
    // and numbers that return to the same double; the writer then restores its own order and
    // digits.
    readBack(readFile(dir / "edited.json"), b);
    const std::string again = writeScene(b);
    EXPECT_TRUE(again == text) << firstDifference(text, again);
}

TEST(ProjectDocument, StringsAndNumbersKeepTheirExactForm)
{
    EXPECT_EQ(jsonEscape("a\"b\\c\nd\re\x01"), "a\\\"b\\\\c\\nd\\re\\u0001");
    EXPECT_EQ(jsonEscapeBracketSafe("[{}]"), "\\u005b\\u007b\\u007d\\u005d");
    EXPECT_EQ(jsonEscape("caf\xe9"), "caf\xc3\xa9");  // a stray Latin-1 byte becomes its character
    std::string n;
    // Widening 0.8f to double keeps the float's error, so the text is not 0.8. Seventeen
    // significant digits are enough for any double to read back exactly, which is also why 1e-7
    // below appears as 9.9999999999999995e-08.
    appendNumber(n, double(0.8f));
    EXPECT_EQ(n, "0.80000001192092896");
    // appendNumber adds to the end of the string, so the string has to be emptied between the
    // checks.
    n.clear();
    appendNumber(n, 1e-7);
    EXPECT_EQ(n, "9.9999999999999995e-08");
    n.clear();
    // JSON has no way to write nan, so the third argument is written in its place.
    appendNumber(n, std::nan(""), 5);
    EXPECT_EQ(n, "5");
}

TEST(ProjectDocument, NonFiniteValuesAreNeverWrittenAndReadAsMissing)
{
    VrShared a;
    a.pointSize.store(std::numeric_limits<float>::quiet_NaN());
    a.navigationScale = std::numeric_limits<float>::infinity();
    std::string text = writeScene(a);
    // The search covers the whole document, member names and fixture strings included. A new key
    // that contains "nan" or "inf" would fail here even when its value is finite.
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    // A hand-made nan right before a member whose name holds a digit is not mistaken for that digit.
    VrShared b;
    // Start values that differ from the document's show which members were taken: 7 must give way
    // to 1e-05, while the 3 of pointSize must outlast its nan. Had the reader scanned on for the
    // next digit, pointSize would have become 1, from the end of "ctrlRayTilt1".
    b.ctrlRayTilt[1].store(7.0f);
    b.pointSize.store(3.0f);
    readBack("{\"settings\": {\"pointSize\": nan, \"ctrlRayTilt1\": 1e-05, \"lineMinPx\": -inf}}", b);
    EXPECT_FLOAT_EQ(b.pointSize.load(), 3.0f);
    EXPECT_FLOAT_EQ(b.ctrlRayTilt[1].load(), 1e-05f);
    EXPECT_FLOAT_EQ(b.lineMinPx.load(), 3.0f);
}

// One damaged drawing with what must be left of it. The doc text is only a run of members without
// braces; the test puts the shared layers in front and closes the object.
struct BadCase {
    const char* name;
    const char* doc;
    std::size_t points, entities;
    bool changed;
};

TEST(ProjectDocument, DamagedDrawingsLoseOnlyTheirBadRecords)
{
    const char* layers = "\"layers\": [{\"name\":\"0\",\"rgba\":[1,2,3,4],\"visible\":1,\"locked\":0}],";
    // In the first case entity 5 names point 99, which does not exist, so it goes, and point 3,
    // used by nothing else, goes with it: two points and two entities stay. In the nan case point
    // 1 is lost and takes entity 4 along, entity 5 falls over its negative id, and entity 6 keeps
    // points 2 and 3. An entity whose object 77 is missing stays. Ids around 4000000000 still fit
    // in 32 bits, so that line is kept under new ids, whereas 99999999999 does not fit and its
    // point is dropped.
    const BadCase cases[] = {
        {"entity naming a missing point",
         "\"drawPoints\":[{\"id\":1,\"p\":[0,0,0]},{\"id\":2,\"p\":[1,0,0]},{\"id\":3,\"p\":[2,0,0]}],"
         "\"drawEntities\":[{\"id\":4,\"k\":0,\"pts\":[1,2]},{\"id\":5,\"k\":0,\"pts\":[3,99]},"
         "{\"id\":6,\"k\":7,\"th\":1,\"pts\":[1],\"tx\":\"keep\"}]",
         2, 2, true},
        {"unknown kind", "\"drawPoints\":[{\"id\":1,\"p\":[0,0,0]},{\"id\":2,\"p\":[1,0,0]}],"
                         "\"drawEntities\":[{\"id\":4,\"k\":12,\"pts\":[1,2]},{\"id\":5,\"k\":0,\"pts\":[1,2]}]",
         2, 1, true},
        {"duplicate ids", "\"drawPoints\":[{\"id\":1,\"p\":[0,0,0]},{\"id\":2,\"p\":[1,0,0]}],"
                          "\"drawEntities\":[{\"id\":4,\"k\":0,\"pts\":[1,2]},{\"id\":4,\"k\":0,\"pts\":[2,1]}]",
         2, 1, true},
        {"entity in a missing object", "\"drawPoints\":[{\"id\":1,\"p\":[0,0,0]},{\"id\":2,\"p\":[1,0,0]}],"
                                       "\"drawEntities\":[{\"id\":4,\"k\":0,\"ob\":77,\"ky\":1,\"pts\":[1,2]}]",
         2, 1, true},
        {"nan position and negative point id", "\"drawPoints\":[{\"id\":1,\"p\":[0,nan,0]},{\"id\":2,\"p\":[1,0,0]},"
                                               "{\"id\":3,\"p\":[1,1,0]}],"
                                               "\"drawEntities\":[{\"id\":4,\"k\":0,\"pts\":[1,2]},"
                                               "{\"id\":5,\"k\":0,\"pts\":[2,-3]},{\"id\":6,\"k\":0,\"pts\":[2,3]}]",
         2, 1, true},
        {"huge ids are renumbered", "\"drawNextId\": 4294967295, \"drawPoints\":[{\"id\":4000000000,\"p\":[0,0,0]},"
                                    "{\"id\":4000000001,\"p\":[1e3,0,0]}],"
                                    "\"drawEntities\":[{\"id\":4000000002,\"k\":0,\"pts\":[4000000000,4000000001]}]",
         2, 1, true},
        {"id beyond 32 bits", "\"drawPoints\":[{\"id\":1,\"p\":[0,0,0]},{\"id\":2,\"p\":[1,0,0]},"
                              "{\"id\":99999999999,\"p\":[5,0,0]}],"
                              "\"drawEntities\":[{\"id\":4,\"k\":0,\"pts\":[1,2]}]",
         2, 1, true},
    };
    for (const BadCase& bc : cases) {
        SCOPED_TRACE(bc.name);
        VrShared vr;
        ProjectLoadReport report;
        readBack(std::string("{") + layers + bc.doc + "}", vr, &report);
        EXPECT_EQ(vr.drawing.points.size(), bc.points);
        EXPECT_EQ(vr.drawing.entities.size(), bc.entities);
        EXPECT_EQ(report.changed, bc.changed);
        // A repair has to be told as well as made: each of these documents must leave at least one
        // note beside the changed flag.
        EXPECT_FALSE(report.notes.empty());
        EXPECT_TRUE(vr.drawing.check());
        // Never silently turned into plain lines: the kept text entity is still a text.
        for (const draw::Entity& e : vr.drawing.entities) {
            // Only the first case holds an entity with text; in the others this loop finds nothing
            // to compare.
            if (e.k == draw::KindText) {
                EXPECT_EQ(e.tx, "keep");
            }
        }
    }
}

TEST(ProjectDocument, OlderDocumentsWithOnlyLinesGetLineEntities)
{
    VrShared vr;
    ProjectLoadReport report;
    readBack("{\"version\": 1, \"lines\": [{\"a\":[0,0,0],\"b\":[1,0,0],\"rgba\":[9,8,7,0],\"li\":5},"
             "{\"a\":[1,0.0005,0],\"b\":[2,0,0]}]}",
             vr, &report);
    // The two lines have four ends, but the first line's end (1,0,0) and the second line's start
    // (1,0.0005,0) lie so close together that they become one point, which leaves three.
    EXPECT_EQ(vr.drawing.entities.size(), 2u);
    EXPECT_EQ(vr.drawing.points.size(), 3u);
    // The document has no layers and the line asks for index 5, so a single layer named "0" is
    // made to hold the lines.
    ASSERT_EQ(vr.layers.size(), 1u);
    EXPECT_STREQ(vr.layers[0].name, "0");
    // The stored alpha of 0 would make the line invisible; it is read as fully opaque.
    EXPECT_EQ(vr.drawing.entities[0].rgba[3], 255);
}

TEST(ProjectDocument, TextsOfOlderWritersKeepTheirBackslashesAndControlBytes)
{
    VrShared vr;
    // Layer names used to be written as they were: a Windows-style name and a raw tab.
    readBack("{\"layers\": [{\"name\":\"Walls\\Old\tx\",\"rgba\":[1,2,3,4]}]}", vr);
    // After C++ has read the literal, the document holds a single backslash before the O, which is
    // no JSON escape, and a raw tab, which strict JSON forbids inside a string. The reader must
    // let both through unchanged instead of refusing the document.
    ASSERT_EQ(vr.layers.size(), 1u);
    EXPECT_STREQ(vr.layers[0].name, "Walls\\Old\tx");
}

TEST(ProjectDocument, AnObjectFileCarriesOnlyWhatIsAlwaysWritten)
{
    VrShared object;
    draw::Drawing& d = object.drawing;
    std::uint32_t c = d.addCircle(d.createPoint({1, 2, 3}), 0.5, {0, 0, 1});
    std::string err;
    // createObject returns 0 on failure, with the reason in err, so a nonzero id proves that the
    // object exists before anything is saved.
    ASSERT_NE(d.createObject({c}, {}, "Tree", {1, 2, 3}, &err), 0u) << err;
    std::string text;
    // Default inputs carry no info, thumbnail or cloud list, and the members for these must then
    // be left out altogether rather than written empty.
    saveProjectJson(text, object, ProjectSaveInputs{});
    // The keys are searched with both quotes, so the member "cloud", which must be present, is not
    // taken for one of the longer names that begin with it.
    for (const char* absent : {"\"meta\"", "\"thumb\"", "\"cloudrel\"", "\"cloudlist\"", "\"cloudxf\"", "\"pack\""})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    EXPECT_NE(text.find("  \"cloud\": \"\",\n"), std::string::npos);
    VrShared into;
    readBack(text, into);
    ASSERT_EQ(into.drawing.objects.size(), 1u);
    EXPECT_STREQ(into.drawing.objects[0].nm, "Tree");
}

TEST(ProjectDocument, WorkPlaneSlabsAndLocksComeBack)
{
    VrShared vr;
    WorkPlane plane;
    plane.name = "Floor 2";
    plane.frame[14] = 3.0;  // origin z
    plane.slabOn = 1;
    plane.slabOffset = 0.25f;
    plane.slabThick = 2.5f;
    plane.locked = 1;
    vr.workPlanes.push_back(plane);
    VrShared into;
    readBack(writeScene(vr), into);
    ASSERT_EQ(into.workPlanes.size(), 1u);
    const WorkPlane& got = into.workPlanes[0];
    EXPECT_EQ(got.name, "Floor 2");
    // Exact comparison is fair here because 3, 0.25 and 2.5 have exact binary forms in float and
    // in double.
    EXPECT_EQ(got.frame[14], 3.0);
    EXPECT_EQ(got.slabOn, 1);
    EXPECT_EQ(got.slabOffset, 0.25f);
    EXPECT_EQ(got.slabThick, 2.5f);
    EXPECT_EQ(got.locked, 1);
}

TEST(ProjectDocument, ScenePartsReadWithTheirRules)
{
    VrShared vr;
    // The start value is neither the document's 0 nor the floor of 0.001, so the check near the
    // end shows that the member was read and raised, not skipped.
    vr.ltScale.store(5);
    ProjectLoadReport report;
    readBack(R"({"classLocks": "2,2,-1,400,5", "classTable": "300|1,2,3|x\n7|999,-5,20|Low\n",
        "globalShift": "1 2", "activePlane": 3,
        "workPlanes": [{"name":"A","n":[0,0,-1],"p":[0,0,1]},{"name":"B \"q\"","n":[0,0,-1],"p":[0,0,0],"frame":2}],
        "layers": [{"name":"0"},{"name":"a"},{"name":"b"}],
        "surfaces": [{"v":[0,0,0,1,0,0,0,1,0],"t":[0,1,2, -1,0,1, 0,1,3, 0.2,1.4,1.6],"e":[0,5],"bst":9,"bk":[0,0,0,1,1,1]},
                     {"v":[0,0,0,1,0,0,0,1]}],
        "faces": [{"v":[0,0,0,1,0,0,0,1,0],"li":9,"hs":0},{"v":[0,0,0,1,0,0,0,1]}],
        "controlpoints": [{"w":[1,2,3],"obs":[{"c":"x"}]},{},{"hw":0}],
        "dimstyle": [12,1,0.1,0,0.4], "dimensions": [{"a":[0,0,0],"b":[1,0,0],"ox":[1,2,3,0,0,90,2],"ob":3},{"a":[0,0,0],"b":[1,0,0],"k":40}],
        "bookmarks": [{"nav":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],"scale":1e300},{"nav":[1,0,0],"scale":1}],
        "settings": {"ltScale": 0, "orthoMode": 7, "activeLayer": 5, "ctrMajorOpacity": 0, "ctrMinorThick": 12,
                     "bgColor": 727095, "spec2dShowFaces": 0, "specCamAbsX": 1, "specCamAbsY": 2}})",
             vr, &report);
    // The list holds class numbers. The repeated 2 is harmless, and -1 and 400 lie outside the 256
    // classes and are passed over without losing the 5 that follows them.
    EXPECT_EQ(vr.classLocks[2].load(), 1);
    EXPECT_EQ(vr.classLocks[5].load(), 1);
    EXPECT_EQ(vr.classLocks[255].load(), 0);  // -1 must not reach past the lock array
    EXPECT_TRUE(vr.classNames[100].empty());
    EXPECT_EQ(vr.classNames[7], "Low");
    // Colour parts are brought into the range of a byte: 999 becomes 255 and -5 becomes 0.
    EXPECT_EQ(vr.classColours[7][0], 255);
    EXPECT_EQ(vr.classColours[7][1], 0);
    // Two numbers do not make a whole shift, so nothing of it is taken and the shift counts as not
    // set.
    EXPECT_EQ(vr.globalShiftSet.load(), 0);
    // Only planes 0 and 1 exist, so index 3 turns into -1, no active plane, rather than into the
    // nearest valid one.
    EXPECT_EQ(vr.activePlane, -1);
    ASSERT_EQ(vr.workPlanes.size(), 2u);
    EXPECT_EQ(vr.workPlanes[0].frame[10], 1.0);  // turned to point upward
    // This plane has the same downward normal as the first, but its record says "frame":2, and
    // such a plane keeps its direction.
    EXPECT_EQ(vr.workPlanes[1].frame[10], -1.0);
    EXPECT_EQ(vr.workPlanes[1].name, "B \"q\"");
    // The second surface has eight coordinates, which do not divide into points of three, so the
    // whole record is dropped.
    ASSERT_EQ(vr.surfaces.size(), 1u);
    const Surface3d& s = vr.surfaces[0];
    ASSERT_EQ(s.triangles.size(), 2u);  // the negative and the out-of-range triangle are gone
    // Four index triples were given. With three vertices the valid indices are 0 to 2, so the
    // triples holding -1 and 3 go. The last one, 0.2, 1.4, 1.6, is rounded to 0, 1, 2; cutting off
    // the fraction would have given 0, 1, 1.
    EXPECT_EQ(s.triangles[1], (std::array<std::uint32_t, 3>{0, 1, 2}));
    EXPECT_TRUE(s.boundaryEdges.empty());
    // The stored start of 9 lies beyond the three vertices and is brought back to 3, the vertex
    // count.
    EXPECT_EQ(s.breakStart, 3);
    ASSERT_EQ(vr.faces.size(), 1u);
    // Layer index 9 does not exist among the three layers, so the face falls back to layer "0"
    // instead of being lost. Its zero hatch spacing is raised to a small positive value.
    EXPECT_STREQ(vr.faces[0].layer, "0");
    EXPECT_FLOAT_EQ(vr.faces[0].hatchSpacing, 1e-4f);
    ASSERT_EQ(vr.controlPoints.size(), 3u);
    // An empty record still counts as a control point and is named by its position, counted from
    // 1: index 1 becomes "CP2". The first point stays too, although its only observation is too
    // incomplete to keep.
    EXPECT_EQ(vr.controlPoints[1].name, "CP2");
    EXPECT_TRUE(vr.controlPoints[0].picks.empty());
    EXPECT_FALSE(vr.controlPoints[2].hasKnown);
    EXPECT_EQ(vr.dimStyle.decimals, 8);
    EXPECT_DOUBLE_EQ(vr.dimStyle.arrowSize, 0.08);
    // The second dimension has kind 40, which is unknown, and is dropped rather than read as some
    // other kind.
    ASSERT_EQ(vr.dimensions.size(), 1u);
    // Index 8 lies past the seven numbers of "ox", so the placement is built from them and not
    // copied place for place.
    EXPECT_EQ(vr.dimensions[0].placement[8], 2.0);
    EXPECT_TRUE(vr.bookmarks.empty());  // a scale beyond a float and a short matrix
    EXPECT_FLOAT_EQ(vr.ltScale.load(), 0.001f);
    EXPECT_EQ(vr.orthoMode.load(), 2);
    // Unlike orthoMode, which is held to its highest value 2, an active layer past the end goes to
    // the first layer: 5 with three layers gives 0, not 2.
    EXPECT_EQ(vr.activeLayer.load(), 0);
    EXPECT_FLOAT_EQ(vr.ctrMajorOpacity.load(), 0.05f);
    EXPECT_FLOAT_EQ(vr.ctrMinorThick.load(), 8.0f);
    EXPECT_EQ(vr.bgColor.load(), 727095u);
    // The member is called spec2dShowFaces in the document but fills spec2dShowSurfaces in the
    // scene, so renaming either side to match the other would break stored projects.
    EXPECT_EQ(vr.spec2dShowSurfaces.load(), 0);
    // X and Y alone are no complete camera position, so the flag that marks one as set stays 0.
    EXPECT_EQ(vr.specCamAbsSet.load(), 0);
    EXPECT_TRUE(report.changed);
}

TEST(ProjectDocument, ContoursComeBackAndADamagedSetLeavesTheProjectWithout)
{
    VrShared full;
    test::fillFullScene(full);
    const std::string text = writeScene(full);
    // Stops the test if the fixture no longer writes contours; without this the round trip below
    // could not show anything.
    ASSERT_NE(text.find("\"contourSet\": \""), std::string::npos);
    VrShared back;
    readBack(text, back);
    ASSERT_TRUE(back.contours);
    EXPECT_EQ(back.contours->lines.size(), 2u);
    EXPECT_EQ(back.contours->lines[1].first, 2u);
    EXPECT_EQ(back.contours->origin[1], 4000000.5);

    VrShared damaged;
    damaged.setContourLines(back.contours);  // a load replaces the set, by none when it cannot be read
    testing::internal::CaptureStderr();
    // Inside the raw string \t is a JSON escape, so the contour text reaches its decoder with a
    // tab in the middle. The load as a whole still succeeds, as readBack expects; only the
    // contours are lost, and the reason goes to stderr.
    readBack(R"({"contourSet": "Zm9v\tYmFy", "layers": [{"name":"0"}]})", damaged);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(damaged.contours);
    EXPECT_NE(err.find("[project] contours not read: the contours' text is damaged"), std::string::npos) << err;
}

TEST(ProjectDocument, SurfacesReadWithTheirSmoothingApplied)
{
    VrShared vr;
    readBack(R"({"layers": [{"name":"0"}], "surfaces": [{"v":[0,0,6, 1,0,0, -1,0,0, 0,1,0, 0,-1,0],
        "t":[0,1,3, 0,3,2, 0,2,4, 0,4,1], "hs":1}]})", vr);
    ASSERT_EQ(vr.surfaces.size(), 1u);
    EXPECT_EQ(vr.surfaces[0].baseVertices[0].z, 6.0);
    // The top vertex stands at 6 and its four neighbours at 0. One smoothing pass moves it halfway
    // to their average: (6 + 0) / 2 = 3. The base vertices keep the 6, so smoothing can start
    // again from the unsmoothed shape.
    EXPECT_DOUBLE_EQ(vr.surfaces[0].vertices[0].z, 3.0);
}

TEST(ProjectDocument, SurfaceRecordsWriteTheirKeysByTheirRules)
{
    // Writes a single surface through the surface writer alone, so the substring searches cannot
    // hit members of another part of the document.
    auto written = [](const Surface3d& s) {
        std::string out;
        docio::writeSurfaces(out, {s});
        return out;
    };
    Surface3d plain;
    plain.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    Surface3d shown = plain;
    shown.facesShown = false;
    shown.wireframe = true;
    Surface3d preview = plain;
    preview.preview = true;
    struct Case {
        const char* what;
        Surface3d s;
        std::vector<std::string> present, absent;
    };
    // The flags in "sfl" mark departures from the default, so a plain surface writes 0, and hidden
    // faces together with wireframe write 12, which is 4 + 8. A preview mesh must not leave any
    // vertices in the document.
    const std::vector<Case> cases = {
        {"default", plain, {"\"sfl\":0", "\"v\":[0,0,0,1,0,0,0,1,0]"}, {"\"sob\"", "\"sox\"", "\"snm\""}},
        {"faces off, wireframe on", shown, {"\"sfl\":12"}, {}},
        {"the preview mesh", preview, {}, {"\"v\""}},
    };
    for (const auto& c : cases) {
        const std::string text = written(c.s);
        for (const auto& k : c.present) EXPECT_NE(text.find(k), std::string::npos) << c.what << ": " << text;
        for (const auto& k : c.absent) EXPECT_EQ(text.find(k), std::string::npos) << c.what << ": " << text;
    }

    VrShared vr;
    readBack(R"({"layers": [{"name":"0"}], "surfaces": [{"v":[0,0,0,1,0,0,0,1,0], "sfl":0},
        {"v":[0,0,0,1,0,0,0,1,0], "bk":[0,0,0,1,1,1,2], "bst":2, "po":[1,2,3]}, {"v":[0,0,0,1,0,0,0,1,0], "sfl":12}]})", vr);
    ASSERT_EQ(vr.surfaces.size(), 3u);
    const Surface3d defaults;
    EXPECT_EQ(vr.surfaces[0].rgba, defaults.rgba);
    EXPECT_TRUE(vr.surfaces[0].facesShown);
    EXPECT_FALSE(vr.surfaces[0].hidden || vr.surfaces[0].locked || vr.surfaces[0].wireframe);
    // A break line segment takes six numbers and seven were given, so the break lines are dropped
    // as a whole. Their start index goes back to -1 with them, although 2 by itself would be a
    // valid vertex.
    EXPECT_TRUE(vr.surfaces[1].breakLines.empty());
    EXPECT_EQ(vr.surfaces[1].breakStart, -1);
    EXPECT_TRUE(vr.surfaces[1].parkedPoints.empty());
    EXPECT_FALSE(vr.surfaces[2].facesShown);
    EXPECT_TRUE(vr.surfaces[2].wireframe);
}

TEST(ProjectDocument, MembersOfTheWrongTypeReadAsMissing)
{
    // All of these are well-formed JSON, so the load must succeed: a member of the wrong type
    // counts as absent and is not an error, in contrast to broken syntax.
    const char* docs[] = {
        R"({"layers": "x", "drawPoints": {"id": 1}, "drawEntities": 5, "settings": [1, 2], "surfaces": {}})",
        R"({"layers": [1, "a", null], "drawPoints": [[1, 2], "p", {"id": "1", "p": "0,0,0"}]})",
        R"({"drawEntities": [{"id": 1, "k": "line", "pts": "1,2"}], "faces": [{"v": "0 0 0"}], "dimstyle": {}})",
        R"({"settings": {"pointSize": "big", "bgColor": -1, "mirrorHz": 1e300, "drawTool": true}, "view": []})",
        R"({"cloudlist": "a.las", "meta": ["x"], "classTable": 7, "activePlane": "1", "drawNextId": -5})",
    };
    for (const char* doc : docs) {
        SCOPED_TRACE(doc);
        VrShared vr;
        vr.pointSize.store(3);
        ProjectLoadReport report;
        readBack(doc, vr, &report);
        EXPECT_FLOAT_EQ(vr.pointSize.load(), 3.0f);
        EXPECT_TRUE(vr.drawing.check());
        ASSERT_EQ(vr.layers.size(), 1u);  // entries that are no records are skipped; "0" stands in
    }
}

TEST(ProjectDocument, ProgressNamesEachSurfaceOfAll)
{
    VrShared vr;
    std::vector<std::string> texts;
    ProjectLoadRequest req;
    // The text arrives as a view, so it is copied into a string at once and the list does not
    // depend on how long the viewed characters live.
    req.progress = [&](float, std::string_view text) { texts.emplace_back(text); };
    std::string error;
    ASSERT_TRUE(loadProjectText(R"({"surfaces": [{"v":[0,0,0,1,0,0,0,1,0]},{"v":[0,0,0,1,0,0,0,1,0]}]})", "a.json", vr,
                                req, error));
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Surface 1 of 2..."), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Surface 2 of 2..."), texts.end());
    EXPECT_EQ(texts.back(), "Publishing...");
    EXPECT_EQ(vr.surfaces.size(), 2u);
}

TEST(ProjectDocument, BrokenJsonIsRefusedWithASentenceAndChangesNothing)
{
    // One scene serves all the refused documents, so the single check of pointSize after the loop
    // covers every one of them.
    VrShared vr;
    vr.pointSize.store(4);
    // (A document that only ends early is read as far as it goes; see the test of cut documents.)
    for (const char* doc : {"{\"layers\": [}", "{\"a\" 1}", "{\"x\": 1x}", "{\"a\": [1}, \"b\": 2"}) {
        std::string error;
        ProjectLoadRequest req;
        EXPECT_FALSE(loadProjectText(doc, "/p/x.json", vr, req, error)) << doc;
        EXPECT_NE(error.find("/p/x.json"), std::string::npos);
        EXPECT_NE(error.find("not valid JSON"), std::string::npos);
    }
    EXPECT_FLOAT_EQ(vr.pointSize.load(), 4.0f);
    std::string error;
    ProjectLoadRequest req;
    // Nesting without end is refused, not followed down the stack.
    EXPECT_FALSE(loadProjectText("{\"layers\": " + std::string(200000, '['), "/p/x.json", vr, req, error));
    EXPECT_TRUE(loadProjectText("", "/p/x.json", vr, req, error));  // empty: everything missing
}

TEST(ProjectDocument, AValidDocumentNestedBeyondTheReadersDepthIsRefusedAsNestedTooDeeply)
{
    // An unknown member holding arrays in arrays: the document object is one level of the reader's limit.
    const auto nested = [](std::size_t arrays) {
        return "{\"extra\": " + std::string(arrays, '[') + std::string(arrays, ']') + ", \"layers\": []}";
    };
    VrShared vr;
    ProjectLoadRequest req;
    std::string error;
    // The document object is one level and each array adds another. With kMaxDepth - 1 arrays the
    // depth is exactly the limit and still accepted; one more array is refused. The text is valid
    // JSON in both cases, so only the depth decides.
    EXPECT_TRUE(loadProjectText(nested(JsonCursor::kMaxDepth - 1), "/p/deep.json", vr, req, error)) << error;
    error.clear();
    EXPECT_FALSE(loadProjectText(nested(JsonCursor::kMaxDepth), "/p/deep.json", vr, req, error));
    // rfind with start position 0 can match only at the very beginning, so this checks that the
    // message starts with the path.
    EXPECT_EQ(error.rfind("/p/deep.json is not a readable project document", 0), 0u) << error;
    EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
    EXPECT_EQ(error.find("not valid JSON"), std::string::npos) << error;
}

TEST(ProjectDocument, ADocumentCutShortLoadsWhatItHoldsWithANote)
{
    VrShared full;
    test::fillFullScene(full);
    const std::string text = writeScene(full);
    // These searches rely on the writer's indentation and on one record per line; a change of
    // layout there has to be followed here.
    const std::size_t entities = text.find("  \"drawEntities\": [\n");
    const std::size_t settings = text.find("  \"settings\": {\n");
    ASSERT_NE(entities, std::string::npos);
    ASSERT_NE(settings, std::string::npos);
    // The inner search finds the end of the heading line and the outer one the end of the first
    // record, so the result is where the second record's line begins.
    const std::size_t secondEntity = text.find("\n", text.find("\n", entities) + 1) + 1;
    // Each cut is the number of bytes kept. The second case ends seven characters into the line
    // after pointSize, so pointSize is complete and all the entities, which stand before the
    // settings, are too. The third ends a few characters into the layout's value, ahead of every
    // entity.
    const struct {
        const char* where;
        std::size_t cut;
        std::size_t entities;  // read whole
        bool pointSize;        // the settings member pointSize was read
    } cases[] = {
        {"inside the second entity record", secondEntity + 9, 1, false},
        {"inside the settings block", text.find("\n", text.find("pointSize", settings)) + 1 + 7,
         full.drawing.entities.size(), true},
        {"inside a string of the header", text.find("\"layout\"") + 14, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        VrShared vr;
        // The fixture's size differs from -1, so the comparison below can tell a pointSize that
        // was read from one that was not reached.
        vr.pointSize.store(-1);
        ProjectLoadReport report;
        std::string error;
        ProjectLoadRequest req;
        // The view ends in the middle of the string and no zero byte follows, only the rest of the
        // document. A reader that ignored the view's length would go on and find the records that
        // were cut away.
        ASSERT_TRUE(loadProjectText(std::string_view(text).substr(0, c.cut), "/p/cut.json", vr, req, error, &report))
            << error;
        EXPECT_TRUE(std::any_of(report.notes.begin(), report.notes.end(),
                                [](const std::string& n) { return n.find("ends early") != std::string::npos; }));
        EXPECT_TRUE(report.changed);
        EXPECT_EQ(vr.drawing.entities.size(), c.entities);
        EXPECT_EQ(vr.pointSize.load() == full.pointSize.load(), c.pointSize);
        EXPECT_TRUE(vr.drawing.check());
    }
}

// Builds a document with one layer per name and one line on each layer, in the form of older writers.
std::string layersDocument(const std::vector<std::string>& names)
{
    std::string doc = "{\"layers\": [";
    for (std::size_t i = 0; i < names.size(); ++i) doc += (i ? "," : "") + std::string("{\"name\":\"") + names[i] + "\"}";
    doc += "], \"lines\": [";
    for (std::size_t i = 0; i < names.size(); ++i)
        doc += (i ? "," : "") + std::string("{\"a\":[0,0,") + std::to_string(i) + "],\"b\":[1,0," + std::to_string(i) +
               "],\"li\":" + std::to_string(i) + "}";
    return doc + "]}";
}

// Each line by its height (the layer index it was written with) and its layer's name.
std::vector<std::string> lineLayers(const VrShared& vr)
{
    std::vector<std::string> out(vr.drawing.entities.size());
    for (const draw::Entity& e : vr.drawing.entities) {
        const draw::DrawPoint* p = vr.drawing.findPoint(e.pts.front());
        // An entity stores its layer by name, and the height tells which line it was, so the
        // entities may come in any order. at() throws if a height does not match any line's index.
        out.at(std::size_t(p->p.z)) = e.li;
    }
    return out;
}

TEST(ProjectDocument, LayerNamesSurviveReadSaveReadAndKeepEveryLineOnItsLayer)
{
    const std::string a30(30, 'a');
    // Names are cut to 31 bytes. The two parking names then become equal, and so do the two UTF-8
    // names, as the two-byte character after 30 letters no longer fits. Twenty bytes of 0xE9 grow
    // to 40 bytes when converted, so those names lose the digit that told them apart. In each case
    // the loader has to make the names distinct again.
    const struct {
        const char* what;
        std::vector<std::string> names;  // as they stand in the document
    } cases[] = {
        {"long names that share their first 31 bytes",
         {"Boundary of the northern parking lot", "Boundary of the northern parking area", "Boundary of the northern p"}},
        {"UTF-8 cut inside a character", {a30 + "\u00e9x", a30 + "\u00e9y", "\u00fcber \u2192 Stra\u00dfe"}},
        {"empty and zero-led names beside the name 0", {"", "\\u0000hidden", "0", "\\u0000"}},
        {"bytes that are not UTF-8", {std::string(20, '\xe9') + "1", std::string(20, '\xe9') + "2", "caf\xe9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string doc = layersDocument(c.names);
        VrShared first;
        ProjectLoadReport report;
        readBack(doc, first, &report);
        ASSERT_EQ(first.layers.size(), c.names.size());
        std::vector<std::string> names;
        for (const Layer& l : first.layers) {
            // The copy ends at the first zero byte, so a name that began with one would show up
            // here as empty.
            const std::string name = l.name;
            EXPECT_FALSE(name.empty());
            EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
            EXPECT_EQ(jsonEscape(name), name) << "stored as written";
            names.push_back(name);
        }
        // Lines refer to layers by name, so two layers left with one name would merge their lines;
        // this comparison means something only because the names were just found to be distinct.
        EXPECT_EQ(lineLayers(first), names);  // line i on layer i

        const std::string saved = writeScene(first);
        VrShared second;
        ProjectLoadReport again;
        readBack(saved, second, &again);
        // The repair has to happen once: names already cut and made distinct must pass a second
        // load without a note or a change.
        EXPECT_TRUE(again.notes.empty()) << again.notes.front();
        ASSERT_EQ(second.layers.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(second.layers[i].name, names[i]);
        EXPECT_EQ(lineLayers(second), names);
        const std::string resaved = writeScene(second);
        EXPECT_TRUE(saved == resaved) << firstDifference(saved, resaved);
    }
}

TEST(ProjectDocument, WorkPlaneNamesAreCutAtACharacterAndKeepTheirFormAcrossSaves)
{
    const std::string a46(46, 'a');
    std::string latin1;  // 23 times the character of the byte 0xE9: 46 bytes, the 24th would not fit
    for (int i = 0; i < 23; ++i) latin1 += "\xc3\xa9";
    // A plane name holds at most 47 bytes. After 46 letters the two-byte character would need 48,
    // so it is dropped whole; a single "b" still fits and fills the limit exactly. An empty name
    // is replaced by "Plane".
    const struct {
        std::string stored;  // the name as the document holds it
        std::string read;
    } cases[] = {
        {a46 + "\u00e9z", a46},  // 47 bytes would end inside the character
        {a46 + "b\u00e9", a46 + "b"},
        {std::string(30, '\xe9'), latin1},
        {"", "Plane"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        VrShared first;
        readBack("{\"workPlanes\": [{\"name\":\"" + c.stored + "\",\"n\":[0,0,1],\"p\":[0,0,0]}]}", first);
        ASSERT_EQ(first.workPlanes.size(), 1u);
        EXPECT_EQ(first.workPlanes[0].name, c.read);
        VrShared second;
        // A name that was cut once must not get shorter or change its bytes when it is saved and
        // read again.
        readBack(writeScene(first), second);
        ASSERT_EQ(second.workPlanes.size(), 1u);
        EXPECT_EQ(second.workPlanes[0].name, c.read);
    }
}

TEST(ProjectDocument, ProgressRunsForwardThroughEveryPhase)
{
    VrShared vr;
    std::vector<std::pair<float, std::string>> steps;
    ProjectLoadRequest req;
    req.progress = [&](float f, std::string_view text) { steps.emplace_back(f, text); };
    std::string error;
    // The members stand in an order other than the writer's; the phases still come in their own order.
    ASSERT_TRUE(loadProjectText(R"({"settings": {}, "surfaces": [{"v":[0,0,0,1,0,0,0,1,0]}], "faces": [],
        "controlpoints": [], "dimensions": [], "lines": [], "layers": [{"name":"0"}]})",
                                "a.json", vr, req, error));
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        texts.push_back(steps[i].second);
        // Equal fractions are allowed; the bar may stand still between two steps but may not move
        // back.
        if (i) { EXPECT_GE(steps[i].first, steps[i - 1].first) << steps[i].second; }
    }
    // The list is compared whole, so each phase must report exactly once and in this order,
    // including those whose arrays are empty.
    EXPECT_EQ(texts, (std::vector<std::string>{"Layers...", "Lines...", "Dimensions...", "Control points...", "Faces...",
                                               "Surface 1 of 1...", "Bookmarks and settings...", "Publishing..."}));
}

TEST(ProjectDocument, LoadingPublishesTheViewWorkPlaneClassLocksAndCounters)
{
    // The matrix scales by 2 and has its translation 5, 6, 7 at indices 12 to 14, which is where
    // the check of navigationRequest[12] finds the 5.
    const std::string view = R"("view": {"nav":[2,0,0,0,0,2,0,0,0,0,2,0,5,6,7,1],"scale":2.5})";
    const struct {
        const char* what;
        std::string doc;
        bool vrRunning, planeOn;
        std::uint64_t setCounter, clearedCounter;
    } cases[] = {
        {"a valid active plane while VR runs",
         R"({"workPlanes": [{"name":"A","n":[0,1,0],"p":[1,2,3],"roll":30,"frame":2}], "activePlane": 0, )" + view + "}",
         true, true, 1, 0},
        {"no active plane while VR runs", R"({"workPlanes": [], "activePlane": 0, )" + view + "}", true, false, 0, 1},
        {"a valid active plane without VR",
         R"({"workPlanes": [{"n":[0,0,1],"p":[0,0,0]}], "activePlane": 0, )" + view + "}", false, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VrShared vr;
        vr.vrRunning.store(c.vrRunning ? 1 : 0);
        // Starts from the opposite of the expected state, so a load that leaves the flag alone
        // fails in every case.
        vr.workPlaneOn.store(c.planeOn ? 0 : 1);
        // substr(1) drops the opening brace of the case's document, so its members continue the
        // object begun by the shared part.
        readBack(R"({"classLocks": "2,2,400,5", "controlpoints": [{"w":[1,2,3]}], "bookmarks": [],)" + c.doc.substr(1), vr);
        // Of "2,2,400,5" only classes 2 and 5 count: the repeated 2 is counted once and 400 is no
        // class.
        EXPECT_EQ(vr.lockedClassCount.load(), 2);
        EXPECT_EQ(vr.workPlaneOn.load(), c.planeOn ? 1 : 0);
        // These counters pass the change to a running VR session: one goes up for a plane that was
        // set, the other for none. Without VR both stay at 0, though the plane itself is still
        // switched on.
        EXPECT_EQ(vr.vrWorkPlaneSetCounter.load(), c.setCounter);
        EXPECT_EQ(vr.vrWorkPlaneClearedCounter.load(), c.clearedCounter);
        if (c.planeOn && c.vrRunning) {
            EXPECT_EQ(vr.workPlaneNormal, (std::array<float, 3>{0, 1, 0}));
            EXPECT_EQ(vr.workPlaneOrigin, (std::array<float, 3>{1, 2, 3}));
            EXPECT_FLOAT_EQ(vr.workPlaneRoll, 30.0f);
        }
        // The view is requested whether or not VR runs, and its scale becomes the world scale as
        // well.
        EXPECT_EQ(vr.navigationRequestCounter.load(), 1u);
        EXPECT_EQ(vr.navigationRequest[12], 5.0f);
        EXPECT_FLOAT_EQ(vr.navigationRequestScale, 2.5f);
        EXPECT_FLOAT_EQ(vr.cloudScale.load(), 2.5f);
        EXPECT_EQ(vr.controlPointsRevision.load(), 1u);
        // An empty bookmark list is still a new list, so its revision goes up too.
        EXPECT_EQ(vr.bookmarksRevision.load(), 1u);
    }
    // A view without a positive scale, or with a matrix that cannot be inverted, is not taken: no request, the
    // current view and the world scale stay.
    for (const char* doc : {R"({"view": {"nav":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],"scale":0}})",
                            R"({"view": {"nav":[1,0,0,0,0,1,0,0,0,0,0,0,0,0,0,1],"scale":2}})"}) {
        SCOPED_TRACE(doc);
        VrShared vr;
        vr.cloudScale.store(3.0f);
        testing::internal::CaptureStderr();
        readBack(doc, vr);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("[project] the stored VR view is not usable"),
                  std::string::npos);
        EXPECT_EQ(vr.navigationRequestCounter.load(), 0u);
        EXPECT_FLOAT_EQ(vr.cloudScale.load(), 3.0f);
        // The second document has 0 at this place of its matrix, so a 1 here shows that the
        // refused view was not copied in.
        EXPECT_EQ(vr.navigation[10], 1.0f);
    }
}

TEST(ProjectDocument, PathsToOtherComputersAreNotOpenedWithoutConsent)
{
    VrShared vr;
    std::string cloud, error;
    std::vector<std::string> list;
    ProjectLoadRequest req;
    req.cloudPath = &cloud;
    req.cloudPaths = &list;
    ProjectLoadReport report;
    // In the raw string the doubled backslashes are JSON escapes, so the reader sees a path that
    // starts with two backslashes and a host name. Two leading forward slashes are treated the
    // same way.
    ASSERT_TRUE(loadProjectText(R"({"cloud": "\\\\evil\\share\\a.las", "cloudrel": "\\\\evil\\share\\a.las",
        "cloudlist": ["/data/b.las", "//host/share/c.las", "/x/d.las"], "cloudlistrel": ["b.las", "", "../../../../etc/d.las"],
        "pack": "//host/p.zelta"})",
                                "/data/job.json", vr, req, error, &report));
    EXPECT_TRUE(cloud.empty());
    // The refused entry stays in the list as an empty string, so the other clouds keep their
    // positions.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "/data/b.las");
    EXPECT_TRUE(list[1].empty());
    EXPECT_EQ(list[2], "/x/d.las");  // ".." stays on this machine; the missing file falls back to the absolute path
    // Four members hold a network path, but "cloud" and "cloudrel" hold the same one, which leaves
    // three different paths to ask about.
    EXPECT_EQ(report.pathsNeedingConsent.size(), 3u);
}

TEST(ProjectDocument, SettingsBlockPinsEveryKeyAndDefaultOfTheTable)
{
    // The golden list of the settings table: each key (four-float rows as three members with the
    // controller kind's digit) must appear in a fresh scene's block with that value.
    std::ifstream in(test::sourceDir() / "tests/scene/data/vr_settings_golden.txt");
    ASSERT_TRUE(in.good());
    VrShared vr;
    std::string text = writeScene(vr);
    std::string line;
    std::size_t members = 0;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string key, type;
        ls >> key >> type;
        std::vector<double> values;
        double v;
        while (ls >> v) values.push_back(v);
        auto expectMember = [&](const std::string& name, double value) {
            std::string want = "    \"" + name + "\": ";
            appendNumber(want, value);
            // A fresh scene has no stored camera position, so the members starting with specCamAbs
            // must be absent, while all the others must be present. activeLayer is the last member
            // of the block and so has no comma after it.
            bool cam = name.rfind("specCamAbs", 0) == 0;
            EXPECT_EQ(text.find(want + (name == "activeLayer" ? "\n" : ",\n")) != std::string::npos, !cam) << name;
            ++members;
        };
        // Index 0 of a four-float row is not written: a key K with values v0 to v3 gives K1, K2
        // and K3 with v1, v2 and v3.
        if (type == "F32X4")
            for (int k = 1; k <= 3; ++k) expectMember(key + char('0' + k), values[std::size_t(k)]);
        else
            expectMember(key, values.at(0));
    }
    // The fixed count catches a golden file that has lost lines, which the loop alone would not
    // notice. A row of four floats adds three, and the camera members count although they are
    // absent, so a new setting needs both its line and a new number here.
    EXPECT_EQ(members, 286u);
}

TEST(ProjectDocument, JoiningFillsTheStoreAndLeavesTheSceneAlone)
{
    VrShared source;
    test::fillFullScene(source);
    const std::string text = writeScene(source);
    VrShared vr;
    vr.pointSize.store(9);
    JoinStore store;
    ProjectLoadRequest req;
    // With join set, what is read goes into joinStore, and vr must stay as it was.
    req.join = true;
    req.joinStore = &store;
    std::string error;
    ASSERT_TRUE(loadProjectText(text, "/tmp/p/j.json", vr, req, error));
    EXPECT_EQ(store.drawing.entities.size(), source.drawing.entities.size());
    EXPECT_FALSE(store.lines.empty());
    EXPECT_EQ(store.dimensions.size(), source.dimensions.size());
    EXPECT_TRUE(vr.drawing.entities.empty());
    EXPECT_FLOAT_EQ(vr.pointSize.load(), 9.0f);
    // The source names class 7, so an empty name here shows that joining leaves the scene's class
    // table alone.
    EXPECT_TRUE(vr.classNames[7].empty());
}

}  // namespace
}  // namespace zelt
