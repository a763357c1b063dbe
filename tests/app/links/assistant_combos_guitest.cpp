// The combos of the running program as the assistant reaches them through zelta_ui: listed under their row's label
// with their open state and the choice they show, opened by a press, and set by a press of an item of their list
// (the Registration window's Method, Pair Reference and the Clouds table's Kind; the text import's column roles).
// And a question that waits for the user is named by zelta_wait and zelta_open: a second cloud opened into an
// untitled project waits for "Save the project first", then loads once it is saved.
#include "app/app_process.h"
#include "app/assistant_calls.h"
#include "app/clouds/files/state_line.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/project/save_first.h"
#include "links/mcp_tool_result.h"
#include "project/project_document.h"
#include "project/project_file.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace zelt {
namespace {

using links::jsonString;

JsonValue callTool(const std::string& tool, const std::string& arguments) { return test::callAssistantTool(tool, arguments); }

// The listed controls whose label is `label` (or, where several read the same, the raw label that reaches each).
std::vector<JsonValue> listed(const std::string& window, const std::string& label)
{
    const JsonValue list =
        callTool("zelta_ui", R"({"action":"list","max":1000,"window":)" + jsonString(window) + "}");
    std::vector<JsonValue> found;
    for (const JsonValue& c : list.get("controls").items)
        if (c.get("label").asString() == label || c.get("label").asString() == "##p_" + label) found.push_back(c);
    return found;
}

JsonValue press(const std::string& label, const std::string& window = "")
{
    return callTool("zelta_ui", R"({"action":"press","label":)" + jsonString(label) + R"(,"window":)" +
                                    jsonString(window) + "}");
}

// The one combo listed as `label`: a closed section that shows `value`.
void expectClosedCombo(const std::string& window, const std::string& label, const std::string& value)
{
    const std::vector<JsonValue> found = listed(window, label);
    ASSERT_EQ(found.size(), 1u) << label;
    EXPECT_EQ(found[0].get("kind").asString(), "section") << label;
    EXPECT_FALSE(found[0].get("open").boolValue) << label;
    EXPECT_EQ(found[0].get("value").asString(), value) << label;
}

// Presses the combo, then the item of its list (in the library's window "##Combo_NN", so that an item of the same
// name elsewhere is not the one pressed), and reads the combo's choice back.
void pick(const std::string& window, const std::string& combo, const std::string& item)
{
    const JsonValue opened = press(combo, window);
    ASSERT_EQ(opened.get("result").asString(), "pressed") << jsonWrite(opened);
    EXPECT_TRUE(opened.get("open").boolValue) << jsonWrite(opened);
    const JsonValue chosen = press(item, "##Combo_");
    ASSERT_EQ(chosen.get("result").asString(), "pressed") << jsonWrite(chosen);
    ASSERT_NO_FATAL_FAILURE(expectClosedCombo(window, combo, item));
}

TEST(AssistantCombosGui, TheRegistrationCombosAreListedAndThePairReferenceIsPicked)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto first = dir / "first.las", second = dir / "second.las";
    ASSERT_TRUE(test::writeSampleLas(first, 3000));
    ASSERT_TRUE(test::writeSampleLas(second, 3000));
    // Both clouds in one project, so that both open at the start.
    std::vector<std::string> clouds{first.string(), second.string()}, states;
    for (const std::string& f : clouds) {
        CloudSlot slot;
        slot.sourcePath = f;
        slot.locked = false;
        states.push_back(cloudStateLine(slot, StateLineInputs{}));
    }
    VrShared scene;
    ProjectSaveInputs in;
    in.projectPath = (dir / "pair.json").string();
    in.cloudPaths = &clouds;
    in.cloudStates = &states;
    std::string error;
    ASSERT_TRUE(saveProjectJsonFile(in.projectPath, scene, in, error)) << error;
    test::AppProcess app;
    test::Ui ui;
    ASSERT_TRUE(app.start(dir.path(), test::assistantLinkEnv("zeltacombos"), {in.projectPath}));
    for (const std::string& f : clouds) ASSERT_TRUE(app.waitForText("[cloud] " + f + ": Loaded")) << f << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.showFromMenu("View", "Registration", "##p_Method")) << ui.last;

    ASSERT_NO_FATAL_FAILURE(expectClosedCombo("Registration", "Method", "Batch"));
    const std::vector<JsonValue> kinds = listed("Registration", "Kind");
    ASSERT_EQ(kinds.size(), 2u) << "one Kind a cloud";
    for (const JsonValue& k : kinds) {
        EXPECT_EQ(k.get("kind").asString(), "section");
        EXPECT_FALSE(k.get("open").boolValue);
        EXPECT_EQ(k.get("value").asString().rfind("auto", 0), 0u) << k.get("value").asString();
    }
    ASSERT_NO_FATAL_FAILURE(pick("Registration", "Method", "Pair"));
    ASSERT_NO_FATAL_FAILURE(expectClosedCombo("Registration", "Reference", "first.las"));
    ASSERT_NO_FATAL_FAILURE(pick("Registration", "Reference", "second.las"));

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

TEST(AssistantCombosGui, TheModifiersCombosAreListedUnderTheirRowsLabels)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    test::AppProcess app;
    test::Ui ui;
    test::Rect drawing;
    ASSERT_NO_FATAL_FAILURE(test::startOnCube(dir, 20000, app, ui, drawing, test::assistantLinkEnv("zeltamodcombos")));
    test::Rect cube;
    ASSERT_TRUE(ui.send("mousemove " + drawing.centre() + " key shift+a") && ui.waitFor("Cube", &cube)) << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + cube.centre() + " click 1") && ui.waitFor("Added: Cube", nullptr, 0, true)) << ui.last;
    ASSERT_TRUE(ui.showFromMenu("View", "Properties", "##p_Add modifier")) << ui.last;

    ASSERT_NO_FATAL_FAILURE(expectClosedCombo("Properties", "Add modifier", "Add modifier..."));
    const JsonValue opened = press("Add modifier", "Properties");
    ASSERT_EQ(opened.get("result").asString(), "pressed") << jsonWrite(opened);
    const JsonValue chosen = press("Boolean", "##Combo_");
    ASSERT_EQ(chosen.get("result").asString(), "pressed") << jsonWrite(chosen);
    // The Boolean's partner, under its row's label With.
    ASSERT_TRUE(ui.waitFor("##p_With")) << ui.last;
    ASSERT_NO_FATAL_FAILURE(expectClosedCombo("Properties", "With", "(pick an object)"));

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

TEST(AssistantCombosGui, TheTextImportsColumnRolesAreListedAndOneIsPicked)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto text = dir / "survey.txt";
    {
        std::ofstream out(text);
        out << "x|y|z|intensity\n";
        for (int i = 0; i < 100; ++i) out << i % 10 << '|' << i / 10 << '|' << i % 3 << '|' << i << '\n';
    }
    test::AppProcess app;
    test::Ui ui;
    ASSERT_TRUE(app.start(dir.path(), test::assistantLinkEnv("zeltaroles"), {text.string()}));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(ui.connect());
    ASSERT_TRUE(ui.waitFor("Import##ascii")) << ui.last;

    const char* const guessed[] = {"X", "Y", "Z", "Intensity"};
    for (int c = 0; c < 4; ++c)
        ASSERT_NO_FATAL_FAILURE(expectClosedCombo("", "Column " + std::to_string(c + 1), guessed[c]));
    ASSERT_NO_FATAL_FAILURE(pick("", "Column 4", "Ignore"));

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

TEST(AssistantCombosGui, WaitAndOpenNameTheQuestionThatWaitsAndTheCloudLoadsOnceSaved)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto first = dir / "first.las", second = dir / "second.las";
    ASSERT_TRUE(test::writeSampleLas(first, 3000));
    ASSERT_TRUE(test::writeSampleLas(second, 3000));
    test::AppProcess app;
    test::Ui ui;
    ASSERT_TRUE(app.start(dir.path(), test::assistantLinkEnv("zeltawaiting"), {first.string()}));
    ASSERT_TRUE(app.waitForText("[cloud] " + first.string() + ": Loaded")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    ASSERT_TRUE(ui.connect());

    const JsonValue nothing = callTool("zelta_wait", R"({"timeout_s":5})");
    EXPECT_EQ(nothing.get("dialog_waiting").kind, JsonKind::Null) << jsonWrite(nothing);
    const JsonValue opened = callTool("zelta_open", R"({"path":)" + jsonString(second.string()) + "}");
    ASSERT_TRUE(opened.get("result").kind == JsonKind::String) << jsonWrite(opened);
    const JsonValue waiting = callTool("zelta_wait", R"({"timeout_s":5})");
    EXPECT_EQ(waiting.get("dialog_waiting").asString(), "Save the project first") << jsonWrite(waiting);
    EXPECT_TRUE(waiting.get("status").kind == JsonKind::String) << "its members stay: " << jsonWrite(waiting);

    ASSERT_TRUE(test::answerSaveFirst(ui.pipe, (dir / "site").string())) << "the user saves";
    int r[4];
    if (test::shownWithinFrames(ui.pipe, "Build octree", r, 60)) {
        ASSERT_TRUE(test::clickShownItem(ui.pipe, "Build octree"));
    }
    ASSERT_TRUE(app.waitForText("[cloud] " + second.string() + ": Loaded")) << app.stderrText();
    const JsonValue landed = callTool("zelta_wait", R"({"timeout_s":30})");
    EXPECT_FALSE(landed.get("busy").boolValue) << jsonWrite(landed);
    EXPECT_EQ(landed.get("dialog_waiting").kind, JsonKind::Null) << jsonWrite(landed);
    const JsonValue state = callTool("zelta_state", "{}");
    std::vector<std::string> paths;
    for (const JsonValue& c : state.get("clouds").items) paths.push_back(c.get("path").asString());
    EXPECT_NE(std::find(paths.begin(), paths.end(), second.string()), paths.end())
        << "the second cloud is open: " << jsonWrite(state.get("clouds"));

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
