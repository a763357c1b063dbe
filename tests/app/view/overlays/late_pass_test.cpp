// The late overlay pass in its order, recorded: the axis ball and toolbar only outside first-person flight,
// selection markers only outside draw mode, tracking marks only with draw mode or a command, the banner only
// in the main view, and nothing without a cloud.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/view/overlays/late_pass.h"

namespace zelt {
namespace {

// Stands in for the real drawing: each step of the pass only appends a short word to a list, so
// one call of runLatePass leaves its calls behind as text. The table test joins the words and
// compares the whole string, so a missing, extra or swapped step fails alike. Each case gets a
// fresh recorder, as words left from an earlier case would spoil the comparison.
struct Recorder : LatePassSteps {
    std::vector<std::string> steps;
    void zoomMarker() override { steps.push_back("zoom"); }
    void firstPersonLine() override { steps.push_back("fly"); }
    void wheelHint() override { steps.push_back("hint"); }
    void globalShiftBanner() override { steps.push_back("banner"); }
    void axisBall() override { steps.push_back("ball"); }
    void toolbarButtons() override { steps.push_back("buttons"); }
    void pointMarkers() override { steps.push_back("points"); }
    void selectionMarkers() override { steps.push_back("selection"); }
    void transformLockPrompt() override { steps.push_back("lock"); }
    void textNotes() override { steps.push_back("notes"); }
    void statistics() override { steps.push_back("stats"); }
    void commandPreview() override { steps.push_back("preview"); }
    void trackingMarks() override { steps.push_back("tracking"); }
    void dimensions() override { steps.push_back("dims"); }
    void measureResult() override { steps.push_back("measure"); }
    void areaResult() override { steps.push_back("area"); }
    void drawToolOverlay() override { steps.push_back("draw"); }
    // In the rows with a cloud, this step and drawToolOverlay exclude each other: draw mode ends
    // in "draw", the others have "clear".
    void clearDrawToolCursor() override { steps.push_back("clear"); }
    void selectionShape() override { steps.push_back("shape"); }
};

// An empty out marks the first word, which gets no space before it. No steps give "", as the
// no-cloud row expects.
std::string joined(const std::vector<std::string>& v)
{
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : " ") + s;
    return out;
}

TEST(ViewLatePass, StepsInTheirOrderAndConditions)
{
    // The state is filled by position, so reordering the bools of LatePassState would still
    // compile and change what the rows test. The rows show the first four as cloud, flight, main
    // view and draw mode.
    struct Case {
        const char* what;
        LatePassState state;
        const char* expected;
    } cases[] = {
        {"the main view at rest", {true, false, true, false, false, false, false},
         "zoom hint banner ball buttons points selection notes stats preview dims measure area clear"},
        {"a further view in flight", {true, true, false, false, false, false, false},
         "zoom fly hint points selection notes stats preview dims measure area clear"},
        {"draw mode", {true, false, false, true, false, false, false},
         "zoom hint ball buttons points notes stats preview tracking dims measure area draw"},
        {"a command, a transform and a selection tool", {true, false, false, false, true, true, true},
         "zoom hint ball buttons points selection lock notes stats preview tracking dims measure area clear shape"},
        {"no cloud", {false, false, true, true, true, true, true}, ""},
    };
    for (const Case& c : cases) {
        Recorder r;
        runLatePass(c.state, r);
        EXPECT_EQ(joined(r.steps), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace zelt
