// A project named on the command line opens in the real window: its cloud loads, the title names it, and a
// damaged project says so and leaves an untitled session, or opens what it holds and says what was left out; the
// assistant's open of a pack too short to hold a project answers with the window's refusal; a big DXF opened is
// read while the frames go on, and its import window says what Draw / Edit's Import DXF says of it.
#include "app/app_process.h"
#include "app/assistant_calls.h"
#include "app/automation_client.h"
#include "app/panel_driver.h"
#include "app/project_pack.h"
#include "cad/dxf_export_data.h"
#include "cad/dxf_writer.h"
#include "render/stream_test_cloud.h"
#include "scene/vr_shared.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>

namespace zelt {
namespace {

std::string commandOutput(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// A pack whose document names the cloud and holds two lines.
void writeSitePack(const std::filesystem::path& pack, const std::string& cloud)
{
    VrShared scene;
    scene.editDrawing([](draw::Drawing& d) {
        d.addLine(d.createPoint({0, 0, 0}), d.createPoint({1, 0, 0}));
        return d.addLine(d.createPoint({0, 1, 0}), d.createPoint({1, 1, 0})) != 0;
    });
    ASSERT_EQ(test::writeProjectPack(pack, scene, {cloud}), "");
}

TEST(AppProjectOpen, AProjectOnTheCommandLineOpensWithItsCloudAndName)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto las = dir / "cube.las";
    std::string error;
    ASSERT_TRUE(test::writeCubeLas(las, 5000, &error)) << error;
    const auto pack = dir / "site.zelta";
    writeSitePack(pack, las.string());
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {pack.string()}));
    ASSERT_TRUE(app.waitForText("[project] " + pack.string() + ": landed, 1 clouds queued")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[cloud] " + las.string() + ": Loaded 5000 points")) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    const std::string id = commandOutput("xdotool search --name '^ZELTA' | head -n 1");
    ASSERT_FALSE(id.empty());
    EXPECT_NE(commandOutput("xdotool getwindowname " + id).find("site"), std::string::npos);
    // Nothing changed since the project opened: the window closes without a question.
    ASSERT_TRUE(app.settleFrames());
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

TEST(AppProjectOpen, ADamagedProjectSaysSoAndTheSessionGoesOn)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto pack = dir / "broken.zelta";
    writeSitePack(pack, (dir / "gone.las").string());
    test::cutFile(pack, std::filesystem::file_size(pack) / 2);
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {}, {pack.string()}));
    ASSERT_TRUE(app.waitForText("[project] Load failed: " + pack.string())) << app.stderrText();
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    ASSERT_EQ(test::pressCloseKeys(), 0);
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// `lines` lines saved as a pack.
void writeLinesPack(const std::filesystem::path& pack, int lines)
{
    VrShared scene;
    scene.editDrawing([&](draw::Drawing& d) {
        for (int i = 0; i < lines; ++i) d.addLine(d.createPoint({0, double(i), 0}), d.createPoint({1, double(i), 0}));
        return true;
    });
    ASSERT_EQ(test::writeProjectPack(pack, scene), "");
}

// The notice of a damaged project shows the sentence, the status line says it after the file's name, and OK
// puts the notice away.
void noticeAndStatusSay(test::Ui& ui, const std::string& file, const std::string& sentence)
{
    const char* notice = "Damaged project##opennotes";
    test::Rect r;
    ASSERT_TRUE(ui.waitFor(sentence, &r, 0, true)) << ui.last;
    ASSERT_TRUE(ui.findIn(notice, "OK##opennotes", 0, r)) << "the sentence is the notice's: " << ui.last;
    ASSERT_TRUE(ui.waitFor(file + ": " + sentence, &r, 0, true)) << "the status line: " << ui.last;
    ASSERT_TRUE(ui.clickIn(notice, "OK##opennotes")) << ui.last;
    ASSERT_TRUE(ui.gone("OK##opennotes")) << "the notice stays until it is dismissed";
}

TEST(AppProjectOpen, ADamagedProjectOpensWhatItHoldsSaysWhatWasLostAndQuittingAsksToSave)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    // Made from good saves: one whose last save was cut off, one with a bit flipped in a line's record.
    const auto cut = dir / "cut.zelta", flipped = dir / "flipped.zelta";
    writeLinesPack(cut, 2);
    VrShared later;
    later.editDrawing([](draw::Drawing& d) {
        return d.addLine(d.createPoint({5, 0, 0}), d.createPoint({6, 0, 0})) != 0;
    });
    ASSERT_EQ(test::cutLastSave(cut, later), "");
    writeLinesPack(flipped, 2);
    ASSERT_TRUE(test::flipLinePointBit(flipped));

    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), test::assistantLinkEnv("zelta_damaged_open")));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    test::Ui ui;
    ASSERT_TRUE(ui.connect());

    const std::string older = "The last save could not be read; the save before it was opened.",
                      dropped = "3 damaged drawing records were left out (first fault: bad Line 3).";
    // Packs cut before they held anything are refused by the window, and the assistant's answer says so; the
    // files stay as they were.
    const struct {
        const char* name;
        std::string bytes;
    } stubs[] = {{"empty.zelta", ""}, {"one.zelta", test::readFile(cut).substr(0, 1)}};
    for (const auto& stub : stubs) {
        SCOPED_TRACE(stub.name);
        const std::filesystem::path path = dir / stub.name;
        test::writeFile(path, stub.bytes);
        JsonValue refused;
        for (int i = 0; refused.get("result").asString().empty() && !test::pastTestDeadline(); ++i)
            refused = test::callAssistantTool("zelta_open", R"({"path":")" + path.string() + R"("})");
        EXPECT_NE(refused.get("result").asString().find("ZELTA refused the file -- Load failed: " + path.string() +
                                                        " is not a ZELTA project (too short)."),
                  std::string::npos)
            << refused.get("result").asString();
        EXPECT_EQ(test::readFile(path), stub.bytes);
    }

    // The assistant opens the pack with the flipped bit: its answer comes once the file is read and says what
    // was left out.
    JsonValue answer;
    for (int i = 0; answer.get("result").asString().empty() && !test::pastTestDeadline(); ++i)
        answer = test::callAssistantTool("zelta_open", R"({"path":")" + flipped.string() + R"("})");
    EXPECT_NE(answer.get("result").asString().find(dropped), std::string::npos) << answer.get("result").asString();
    EXPECT_EQ(answer.get("notes").items.size(), 1u);
    ASSERT_NO_FATAL_FAILURE(noticeAndStatusSay(ui, "flipped.zelta", dropped));
    EXPECT_EQ(test::callAssistantTool("zelta_state", "{}").get("drawing").get("entities").number(-1), 1)
        << "the line whose record was damaged is left out, the other is in";

    // File > Open on each pack: the damaged project that is open counts as changed, so the program asks first.
    const struct {
        std::filesystem::path file;
        std::string sentence;
    } opens[] = {{cut, older}, {flipped, dropped}};
    for (const auto& o : opens) {
        SCOPED_TRACE(o.file.filename().string());
        ASSERT_TRUE(ui.chooseMenu("File", "Open...")) << ui.last;
        ASSERT_TRUE(ui.click("Browse...")) << ui.last;
        ASSERT_TRUE(test::answerFileDialog(ui.pipe, o.file.string(), "Open##fd_ok"));
        ASSERT_TRUE(ui.click("Load")) << ui.last;
        ASSERT_TRUE(ui.clickIn("Save the current project?##openask", "Open without saving")) << ui.last;
        ASSERT_NO_FATAL_FAILURE(noticeAndStatusSay(ui, o.file.filename().string(), o.sentence));
    }

    // Nothing was done since, yet quitting asks: saving would write what was read, not what the file held.
    ASSERT_TRUE(ui.chooseMenu("File", "Quit")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Save and quit##exitsave")) << ui.last;
    ASSERT_TRUE(ui.clickIn("Exit ZELTA?##exit", "Quit")) << ui.last;
    ui.pipe.close();
    EXPECT_EQ(app.waitForExit(), 0) << app.stderrText();
}

// The labelled items of the Import DXF window, in the order they are drawn.
std::vector<std::string> importWindowLabels(test::Ui& ui)
{
    const std::string reply = ui.ask(R"({"cmd":"list","window":"Import DXF","labeled_only":true})");
    static const std::regex label(R"re("label":"((?:[^"\\]|\\.)*)")re");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(reply.begin(), reply.end(), label); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

// Until the import window offers its choice: the frames in which it said the file was still being read.
std::set<int> framesReadingUntilTheChoice(test::Ui& ui)
{
    std::set<int> reading;
    static const std::regex frame(R"re("frame":(\d+))re");
    std::smatch m;
    test::Rect r;
    while (!test::pastTestDeadline()) {
        if (ui.findIn("Import DXF", "Reading the DXF...", 0, r) && std::regex_search(ui.last, m, frame))
            reading.insert(std::stoi(m[1]));
        else if (ui.findIn("Import DXF", "Append", 0, r))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    test::settleFrames(ui.pipe);  // the window sized to its rows
    return reading;
}

// A DXF of 150,000 lines opened through File > Open is read on a worker: the import window says so while the
// frames go on, then shows what Draw / Edit's Import DXF shows for the same file.
TEST(AppProjectOpen, ABigDxfOpenedIsReadWhileTheFramesGoOnAndShowsWhatImportDxfShows)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const auto dxf = dir / "big plan.dxf";
    DxfExportData data;
    for (int i = 0; i < 150000; ++i) {
        LineRecord l;
        l.a = {double(i % 400), double(i / 400), 0.0};
        l.b = l.a + glm::dvec3(0.8, 0.3, 0.0);
        std::snprintf(l.layer, sizeof l.layer, "WALLS_%d", i % 5);
        data.lines.push_back(l);
    }
    ASSERT_TRUE(writeDxf(dxf.string(), data));
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), test::assistantLinkEnv("zelta_dxf_open")));
    ASSERT_TRUE(app.waitForText("[app] first frame presented")) << app.stderrText();
    ASSERT_TRUE(app.settleFrames());
    test::Ui ui;
    ASSERT_TRUE(ui.connect());

    ASSERT_TRUE(ui.chooseMenu("File", "Open...")) << ui.last;
    ASSERT_TRUE(ui.click("Browse...")) << ui.last;
    ASSERT_TRUE(test::answerFileDialog(ui.pipe, dxf.string(), "Open##fd_ok"));
    ASSERT_TRUE(ui.click("Load")) << ui.last;
    const std::set<int> reading = framesReadingUntilTheChoice(ui);
    EXPECT_GE(reading.size(), 2u) << "frames drawn while the file was read";
    const std::vector<std::string> opened = importWindowLabels(ui);
    ASSERT_FALSE(opened.empty()) << ui.last;
    EXPECT_EQ(opened.front(), "Read 150000 line(s), 0 polyline(s), 0 spline(s), 0 circle(s), 0 arc(s), 0 point(s);");
    ASSERT_TRUE(ui.clickIn("Import DXF##dxfimp", "Cancel")) << ui.last;
    ASSERT_TRUE(ui.gone("Append")) << ui.last;

    // Draw / Edit's Import DXF... on the same file.
    ASSERT_TRUE(test::importDxfFromDrawEdit(ui.pipe, dxf.string())) << ui.last;
    framesReadingUntilTheChoice(ui);
    EXPECT_EQ(importWindowLabels(ui), opened);
    EXPECT_EQ(test::callAssistantTool("zelta_state", "{}").get("drawing").get("entities").number(-1), 0)
        << "nothing comes in before the choice";

    ui.pipe.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
