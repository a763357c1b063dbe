// The Refine bundle window in the running program, on six linked stations of a generated scan job opened as a
// project with every station moved a few centimetres and a fraction of a degree off: opened from the bundle's
// menu in Layers, "Start refine" (V1) with its result line, then V2 and V3 picked in the Engine combo, each with
// its result line and the stations closer to the staying one, and one Ctrl+Z takes each refine back; unloading the
// window's cloud leaves it saying that its bundle is gone. A refine whose outcome reads as a worse fit asks in the
// window whether to apply it, both answers in sight at the window's first size.
#include "app/registration/project_window.h"
#include "app/registration/report_rows.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>

namespace zelt {
namespace {

namespace fs = std::filesystem;

using test::Station;

struct RefineGui : test::ProjectWindowTest {
    void SetUp() override
    {
        ZELT_REQUIRE_DISPLAY();
        const std::vector<Station> all = test::writeHouseJob(dir / "job");
        ASSERT_FALSE(all.empty());
        stations = test::stationChain(all, 6);
        ASSERT_EQ(stations.size(), 6u);
        // The project: each station moved by 5 cm and 0.2 degrees (turns of both signs), linked to the next one
        // where they stand; each station's scanner position beside its file.
        std::vector<std::string> paths, states;
        for (std::size_t i = 0; i < stations.size(); ++i) {
            const Station& s = stations[i];
            CloudSlot slot = test::stationSlot(s);
            const double angle = 2.0 * M_PI * double(i) / 6.0;
            slot.position[0] = 0.05 * std::cos(angle);
            slot.position[1] = 0.05 * std::sin(angle);
            slot.rotation[2] = i % 2 ? 0.2 : -0.2;
            StateLineInputs in;
            if (i + 1 < stations.size()) in.links.push_back({stations[i + 1].file, 0.5, 0.01, kIdentityPose});
            paths.push_back(s.file);
            states.push_back(cloudStateLine(slot, in));
            names.push_back(fs::path(s.file).filename().string());
        }
        if (withReference) {
            // A doorway of the chain's rooms that is not in the chain, where its file puts it (the true frame), not
            // linked to any: the reference the bundle is fitted onto.
            std::vector<int> rooms;
            for (const Station& s : stations)
                if (s.kind == "room") rooms.push_back(s.room);
            for (const Station& s : all) {
                int a = 0, b = 0;
                const bool inChain = std::any_of(stations.begin(), stations.end(), [&](const Station& c) { return c.file == s.file; });
                if (inChain || s.kind != "door" || std::sscanf(s.name.c_str(), "door_%d-%d", &a, &b) != 2) continue;
                if (std::count(rooms.begin(), rooms.end(), a - 1) == 0 && std::count(rooms.begin(), rooms.end(), b - 1) == 0)
                    continue;
                reference = s;
                break;
            }
            ASSERT_FALSE(reference.file.empty()) << "a doorway of the chain's rooms outside the chain";
            paths.push_back(reference.file);
            states.push_back(cloudStateLine(test::stationSlot(reference), StateLineInputs{}));
        }
        ASSERT_NO_FATAL_FAILURE(openProject("bundle.json", paths, states));
    }
    // The worst distance at the stations between where each chain cloud is and where its file (the true frame)
    // puts it.
    double worstOffTruth(const std::vector<test::ReportCloudRow>& rows)
    {
        double worst = 0;
        for (const auto& r : rows) {
            const auto s = std::find_if(stations.begin(), stations.end(),
                                        [&](const Station& st) { return fs::path(st.file).filename() == r.file; });
            if (s == stations.end()) continue;
            const Eigen::Vector4d at(s->position[0] - r.origin.x(), s->position[1] - r.origin.y(),
                                     s->position[2] - r.origin.z(), 1);
            worst = std::max(worst, (r.pose * at - at).head<3>().norm());
        }
        return worst;
    }
    bool pressAt(int x, int y, int button)
    {
        const std::string b = std::to_string(button);
        return ui.send("mousemove " + std::to_string(x) + " " + std::to_string(y)) && (test::settleFrames(ui.pipe, 2), true) &&
               ui.send("mousedown " + b) && (test::settleFrames(ui.pipe, 2), true) && ui.send("mouseup " + b) &&
               (test::settleFrames(ui.pipe, 3), true);
    }
    // The poses as a saved registration report holds them (the report needs a pair list: Find pairs once).
    std::vector<test::ReportCloudRow> poses(const std::string& name)
    {
        const fs::path path = dir / name;
        EXPECT_TRUE(ui.showFromMenu("View", "Registration", "Register options##regopts")) << ui.last;
        EXPECT_TRUE(ui.click("Register options##regopts")) << ui.last;
        if (!pairsFound) {
            EXPECT_TRUE(test::pressInRegisterOptions(ui, "Find pairs##regfind")) << ui.last;
            EXPECT_TRUE(ui.waitFor("Batch registration: ", nullptr, 0, true)) << ui.last;
            pairsFound = true;
        }
        EXPECT_TRUE(test::pressInRegisterOptions(ui, "Save report...##regreport")) << ui.last;
        EXPECT_TRUE(test::answerFileDialog(ui.pipe, path.string(), "Save##fd_ok"));
        EXPECT_TRUE(ui.waitFor("Registration report written: " + path.string())) << ui.last;
        return test::reportClouds(path);
    }
    // The worst distance at the stations between where each cloud is and where the staying cloud puts it.
    double worstOff(const std::vector<test::ReportCloudRow>& rows, const std::string& staying)
    {
        const auto fixed = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.file == staying; });
        EXPECT_NE(fixed, rows.end()) << staying;
        if (fixed == rows.end()) return 1e9;
        double worst = 0;
        for (const auto& r : rows) {
            const auto s = std::find_if(stations.begin(), stations.end(),
                                        [&](const Station& st) { return fs::path(st.file).filename() == r.file; });
            if (s == stations.end()) continue;
            const Eigen::Vector4d at(s->position[0] - r.origin.x(), s->position[1] - r.origin.y(),
                                     s->position[2] - r.origin.z(), 1);
            const double off = (fixed->pose * at - r.pose * at).head<3>().norm();
            std::printf("  %s: %.4f m\n", r.file.c_str(), off);
            worst = std::max(worst, off);
        }
        return worst;
    }
    // Starts the window's engine and waits for its result line; the staying cloud's name from the start line.
    std::string run(const std::string& start, const std::string& resultStart, std::string& staying)
    {
        if (!start.empty()) { EXPECT_TRUE(ui.click(start)) << ui.last; }
        std::string line;
        const std::regex startLine(R"(\[reg\] Refine bundle[^:]*: 6 (clouds|scans) over 5 connections, (\S+) stays)");
        EXPECT_TRUE(app.waitForText(resultStart)) << app.stderrText();
        const std::string err = app.stderrText();
        std::smatch m;
        std::string::const_iterator from = err.begin();
        while (std::regex_search(from, err.end(), m, startLine)) {
            staying = m[2];
            from = m.suffix().first;
        }
        const std::size_t at = err.rfind(resultStart);
        line = err.substr(at + 6, err.find('\n', at) - at - 6);
        std::printf("%s\n", line.c_str());
        EXPECT_TRUE(ui.waitFor(line, nullptr, 0, true)) << ui.last;
        // The window turns down to its new result by itself: the line is drawn inside the screen.
        test::Rect shown;
        bool inSight = false;
        for (const int until = test::frameNumber(ui.pipe) + 30; !inSight && test::frameNumber(ui.pipe) < until;) {
            inSight = ui.find(line, shown, 0, true) && ui.last.find("\"clipped\":false") != std::string::npos &&
                      shown.y + shown.h <= 900;
            if (!inSight) test::Ui::nudge();
        }
        EXPECT_TRUE(inSight) << "the result line in sight with no turn of the wheel: " << ui.last;
        return line;
    }
    // A button of the window below the fold: the window's body scrolled until it shows, then one notch back, since
    // a button scrolled just into sight can still lie under the window's title bar; pressed until the program says
    // it started.
    bool pressScrolledInto(const std::string& label, const std::string& started, const test::Rect& inWindow)
    {
        const auto count = [&] {
            const std::string err = app.stderrText();
            int n = 0;
            for (std::size_t at = err.find(started); at != std::string::npos; at = err.find(started, at + 1)) ++n;
            return n;
        };
        const int before = count();
        for (int attempt = 0; attempt < 5; ++attempt) {
            test::Rect shown;
            if (!ui.scrollIntoView(label, shown, inWindow.x + inWindow.w / 2, inWindow.y + inWindow.h / 2)) return false;
            ui.send("mousemove " + shown.centre() + " click 4");
            test::settleFrames(ui.pipe, 5);
            if (!ui.find(label, shown) || !ui.send("mousemove " + shown.centre() + " click 1")) continue;
            windowPoint = shown.centre();
            const int until = test::frameNumber(ui.pipe) + 60;
            while (count() == before && test::frameNumber(ui.pipe) < until && !test::pastTestDeadline()) test::Ui::nudge();
            if (count() > before) return true;
            test::screenshot("refine_bundle_start_missed.png");
        }
        return false;
    }
    // The bundle's menu in Layers opens the window on the bundle.
    void openFromLayers()
    {
        test::Rect row;
        ASSERT_TRUE(ui.bringPanelToFront("Layers", "0##lname")) << ui.last;
        ASSERT_TRUE(ui.waitFor("Bundle 1  (6 clouds", &row, 0, true)) << ui.last;
        ASSERT_TRUE(pressAt(row.x + row.w / 4, row.y + row.h / 2, 3));
        ASSERT_TRUE(ui.waitFor("Refine bundle  (5 connections)")) << ui.last;
        ASSERT_TRUE(ui.click("Refine bundle  (5 connections)")) << ui.last;
        ASSERT_TRUE(ui.waitFor("6 clouds, 5 connections")) << ui.last;
    }
    void undoAll()
    {
        ASSERT_TRUE(ui.click("Spectator 3D"));
        ASSERT_EQ(test::sendInput(ui.pipe, "key ctrl+z"), 0);
        EXPECT_TRUE(ui.waitFor("Undo: 5 clouds taken back as one step", nullptr, 0, true)) << ui.last;
    }
    std::string windowPoint;  // a point of the Refine bundle window once its body was scrolled
    bool pairsFound = false;
    bool withReference = false;  // a seventh station, outside the bundle, opened as the V3 reference
    Station reference;
    std::vector<Station> stations;
    std::vector<std::string> names;
};

TEST_F(RefineGui, StartRefineFromTheBundleMenuAndOneUndoTakesItBack)
{
    const std::vector<test::ReportCloudRow> before = poses("before.csv");
    ASSERT_EQ(before.size(), 6u) << app.stderrText();
    double start = 0;
    for (const auto& r : before) start = std::max(start, worstOff(before, r.file));
    std::printf("worst station offset as opened: %.4f m\n", start);
    EXPECT_GT(start, 0.04);

    // Layers: the bundle's menu opens the window.
    test::Rect row;
    ASSERT_NO_FATAL_FAILURE(openFromLayers());

    std::string staying;
    const std::string v1 = run("Start refine##rfstart", "[reg] Refine bundle: 5 clouds refined in ", staying);
    EXPECT_NE(v1.find("; 5 connections updated. Revert last solve puts them back."), std::string::npos) << v1;
    const double afterV1 = worstOff(poses("v1.csv"), staying);
    std::printf("V1: worst station %.4f m\n", afterV1);
    test::screenshot("refine_bundle_v1.png");
    // The window's V1 defaults (10 rounds on 40,000 points a cloud, 10 cm voxels) bring the worst station from
    // 12 cm to about 7 cm on this job (global RMSE 29 -> 13 mm, still falling at the last round); V1 does not
    // reach millimetres here (see the V1 engine's own tests).
    EXPECT_LT(afterV1, 0.75 * start);
    undoAll();
    EXPECT_GT(worstOff(poses("undone.csv"), staying), 0.04);

    // Then V2 from the same start and V3 on V2's result, picked in the Engine combo; their start button lies below
    // their settings and is scrolled into view first. Each ends with its result line and each Ctrl+Z takes one back.
    // V3 alone from the 5 cm start stops about 14 mm short: its weak pull towards the starting poses adds up along
    // the chain; it is the finishing engine, so it runs on V2's result here.
    const struct {
        const char* engine;
        const char* start;
        const char* result;
        const char* name;
        const char* started;
        double worst;  // metres at the stations
    } engines[] = {{"V2 surfaces", "Start Refine V2##rfstart", "[reg] Refine bundle V2: 5 clouds refined in ", "v2",
                    "[reg] Refine bundle V2: 6 clouds over 5 connections", 0.003},
                   {"V3 scans", "Start Refine V3##rfstart", "[reg] Refine bundle V3: 5 scans refined in ", "v3",
                    "[reg] Refine bundle V3: 6 scans over 5 connections", 0.003}};
    for (const auto& e : engines) {
        SCOPED_TRACE(e.engine);
        ASSERT_NO_FATAL_FAILURE(openFromLayers());
        // The body back at its top, where the Engine combo is, when an earlier step scrolled it down.
        if (!windowPoint.empty()) {
            ASSERT_TRUE(ui.send("mousemove " + windowPoint + " click --repeat 12 --delay 40 4"));
            test::settleFrames(ui.pipe, 5);
        }
        ASSERT_TRUE(ui.click("##p_Engine")) << ui.last;
        ASSERT_TRUE(ui.click(e.engine)) << ui.last;
        test::Rect engineRow;
        ASSERT_TRUE(ui.waitFor("##p_Engine", &engineRow)) << ui.last;
        ASSERT_TRUE(pressScrolledInto(e.start, e.started, engineRow)) << ui.last << app.stderrText();
        std::string stays;
        const std::string line = run("", e.result, stays);
        EXPECT_NE(line.find("; 5 connections updated."), std::string::npos) << line;
        test::screenshot(std::string("refine_bundle_") + e.name + ".png");
        const double after = worstOff(poses(std::string(e.name) + ".csv"), stays);
        std::printf("%s: worst station %.4f m\n", e.engine, after);
        EXPECT_LT(after, e.worst);
    }
    undoAll();
    EXPECT_LT(worstOff(poses("v3_undone.csv"), staying), 0.003) << "one Ctrl+Z takes only V3 back";
    undoAll();
    EXPECT_GT(worstOff(poses("v2_undone.csv"), staying), 0.04);

    // Unloading the window's cloud (the bundle's first in Layers): the window says its bundle is gone.
    ASSERT_TRUE(ui.bringPanelToFront("Layers", "0##lname")) << ui.last;
    ASSERT_TRUE(ui.waitFor("   " + names[0] + "   ", &row, 0, true)) << ui.last;
    ASSERT_TRUE(pressAt(row.x + row.w / 2, row.y + row.h / 2, 3));
    ASSERT_TRUE(ui.click("Unload")) << ui.last;
    ASSERT_TRUE(ui.waitFor("Cancel")) << "the question: " << ui.last;
    test::Rect button;
    ASSERT_TRUE(ui.click(ui.find("Discard and unload", button) ? "Discard and unload" : "Unload")) << ui.last;
    EXPECT_TRUE(ui.waitFor("That bundle is gone -- open this window again from a bundle's menu in Layers.")) << ui.last;
}

struct RefineReferenceGui : RefineGui {
    RefineReferenceGui() { withReference = true; }
};

TEST_F(RefineReferenceGui, RefineV3WithAReferenceCloudFitsTheBundleOntoIt)
{
    // The bundle's six stations 5 cm and 0.2 degrees off; a seventh, outside the bundle and where it belongs, picked
    // as V3's Reference cloud: every station of the bundle moves (none needs to stay) onto the reference's frame.
    const double start = worstOffTruth(poses("before.csv"));
    std::printf("worst station off the truth as opened: %.4f m\n", start);
    EXPECT_GT(start, 0.04);
    ASSERT_NO_FATAL_FAILURE(openFromLayers());
    ASSERT_TRUE(ui.click("##p_Engine")) << ui.last;
    ASSERT_TRUE(ui.click("V3 scans")) << ui.last;
    const std::string refName = fs::path(reference.file).filename().string();
    test::Rect engineRow, referenceRow;
    ASSERT_TRUE(ui.waitFor("##p_Engine", &engineRow)) << ui.last;
    // The Reference cloud combo lies below V3's settings: the body scrolled to it, one notch back from the title bar.
    const bool referenceShown =
        ui.scrollIntoView("##p_Reference cloud", referenceRow, engineRow.x + engineRow.w / 2, engineRow.y + engineRow.h / 2);
    if (!referenceShown) test::screenshot("refine_reference_combo_missing.png");
    ASSERT_TRUE(referenceShown) << ui.last;
    ASSERT_TRUE(ui.send("mousemove " + referenceRow.centre() + " click 4"));
    test::settleFrames(ui.pipe, 5);
    ASSERT_TRUE(ui.click("##p_Reference cloud")) << ui.last;
    ASSERT_TRUE(ui.click(refName)) << ui.last;
    // Back at the top of the body, the summary says the reference holds the bundle.
    ASSERT_TRUE(ui.send("mousemove " + referenceRow.centre() + " click --repeat 12 --delay 40 4"));
    test::settleFrames(ui.pipe, 5);
    ASSERT_TRUE(ui.waitFor("Nothing needs to stay: the reference " + refName, nullptr, 0, true)) << ui.last;
    // The start button at the foot of the body: scrolled to the bottom, pressed until the program says it started.
    const std::string started = "[reg] Refine bundle V3: 6 scans over 5 connections, matched to " + refName;
    for (int attempt = 0; attempt < 5 && app.stderrText().find(started) == std::string::npos; ++attempt) {
        ASSERT_TRUE(ui.send("mousemove " + referenceRow.centre() + " click --repeat 20 --delay 40 5"));
        test::settleFrames(ui.pipe, 5);
        test::Rect start;
        if (ui.find("Start Refine V3##rfstart", start) && start.reply.find("\"clipped\":false") != std::string::npos)
            ui.send("mousemove " + start.centre() + " click 1");
        const int until = test::frameNumber(ui.pipe) + 60;
        while (app.stderrText().find(started) == std::string::npos && test::frameNumber(ui.pipe) < until &&
               !test::pastTestDeadline())
            test::Ui::nudge();
    }
    test::screenshot("refine_bundle_v3_reference_started.png");
    ASSERT_NE(app.stderrText().find(started), std::string::npos) << ui.last << app.stderrText();
    const std::string result = "[reg] Refine bundle V3: 6 scans refined in ";
    ASSERT_TRUE(app.waitForText(result)) << app.stderrText();
    const std::string err = app.stderrText();
    const std::size_t at = err.rfind(result);
    const std::string line = err.substr(at + 6, err.find('\n', at) - at - 6);
    std::printf("%s\n", line.c_str());
    EXPECT_NE(line.find("; against " + refName + " RMS "), std::string::npos) << line;
    EXPECT_TRUE(ui.waitFor(line, nullptr, 0, true)) << ui.last;
    test::screenshot("refine_bundle_v3_reference.png");
    const double after = worstOffTruth(poses("v3_reference.csv"));
    std::printf("V3 onto the reference: worst station off the truth %.4f m\n", after);
    EXPECT_LT(after, 0.5 * start);
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// The program run with every refine's outcome reading as a worse fit (the corrections are still the engine's).
struct RefineWorseGui : RefineGui {
    RefineWorseGui() { extraEnv = {"ZELTA_TEST_REFINE_WORSE=1"}; }
    // How many times the program has written the text so far.
    int times(const std::string& text)
    {
        const std::string err = app.stderrText();
        int n = 0;
        for (std::size_t at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) ++n;
        return n;
    }
    // The item drawn unclipped inside the 1600 x 900 display within some frames, the window left as it lays
    // itself out (no turn of the wheel).
    bool inSightUnscrolled(const std::string& label, test::Rect& shown)
    {
        for (const int until = test::frameNumber(ui.pipe) + 60; !test::pastTestDeadline();) {
            for (int nth = 0; nth < 4; ++nth)
                if (ui.find(label, shown, nth) && ui.last.find("\"clipped\":false") != std::string::npos &&
                    shown.y >= 0 && shown.y + shown.h <= 900 && shown.x + shown.w <= 1600)
                    return true;
            if (test::frameNumber(ui.pipe) >= until) return false;
            test::Ui::nudge();
        }
        return false;
    }
    // Start refine pressed until the program says the fit got worse; then both answers are in sight.
    void runAndSeeTheQuestion()
    {
        const std::string worse = "[reg] Refine bundle: the fit got worse (";
        const int before = times(worse);
        ASSERT_TRUE(ui.click("Start refine##rfstart")) << ui.last;
        while (times(worse) == before && !test::pastTestDeadline() && !app.exited())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_GT(times(worse), before) << app.stderrText();
        test::Rect shown;
        EXPECT_TRUE(inSightUnscrolled("Apply anyway##rfapply", shown)) << ui.last;
        EXPECT_TRUE(inSightUnscrolled("Keep the poses##rfkeep", shown)) << ui.last;
        EXPECT_TRUE(ui.find("Refine bundle: the fit got worse (", shown, 0, true)) << ui.last;
    }
    // Presses the answer until the program writes what it did.
    bool answer(const std::string& button, const std::string& said)
    {
        const int before = times(said);
        for (int attempt = 0; attempt < 5 && times(said) == before; ++attempt) {
            test::Rect shown;
            if (!inSightUnscrolled(button, shown) || !ui.send("mousemove " + shown.centre() + " click 1")) continue;
            for (const int until = test::frameNumber(ui.pipe) + 60; times(said) == before && test::frameNumber(ui.pipe) < until &&
                                                                   !test::pastTestDeadline();)
                test::Ui::nudge();
        }
        return times(said) > before;
    }
};

TEST_F(RefineWorseGui, ARefineThatCameOutWorseWaitsForApplyAnywayOrKeepThePoses)
{
    const std::vector<test::ReportCloudRow> before = poses("before.csv");
    ASSERT_EQ(before.size(), 6u) << app.stderrText();
    double start = 0;
    for (const auto& r : before) start = std::max(start, worstOff(before, r.file));
    ASSERT_GT(start, 0.04);

    // Keep the poses: every cloud stays where it was.
    ASSERT_NO_FATAL_FAILURE(openFromLayers());
    ASSERT_NO_FATAL_FAILURE(runAndSeeTheQuestion());
    test::screenshot("refine_bundle_worse.png");
    ASSERT_TRUE(answer("Keep the poses##rfkeep", "[reg] Refine bundle: the poses were kept.")) << ui.last;
    EXPECT_TRUE(ui.gone("Apply anyway##rfapply")) << "the question is answered";
    const std::vector<test::ReportCloudRow> kept = poses("kept.csv");
    ASSERT_EQ(kept.size(), before.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].file, before[i].file);
        EXPECT_TRUE(kept[i].pose.isApprox(before[i].pose, 1e-9)) << kept[i].file;
    }

    // Asked again, Apply anyway: the refined poses go on and bring the stations closer.
    ASSERT_NO_FATAL_FAILURE(openFromLayers());
    ASSERT_NO_FATAL_FAILURE(runAndSeeTheQuestion());
    ASSERT_TRUE(answer("Apply anyway##rfapply", "[reg] Refine bundle: 5 clouds refined in ")) << ui.last;
    std::string staying;
    const std::string err = app.stderrText();
    std::smatch m;
    const std::regex startLine(R"(\[reg\] Refine bundle: 6 clouds over 5 connections, (\S+) stays)");
    for (auto from = err.cbegin(); std::regex_search(from, err.cend(), m, startLine); from = m.suffix().first) staying = m[1];
    ASSERT_FALSE(staying.empty()) << err;
    EXPECT_LT(worstOff(poses("applied.csv"), staying), 0.75 * start);
}

}  // namespace
}  // namespace zelt
