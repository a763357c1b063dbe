// Point lists through the desktop's import and export in an App without a window: rows become selected,
// named standalone Points on the active layer in one undo step, the global shift is added and taken off again,
// and what is written reads back with Python's csv module; files that give nothing change nothing.
#include <cstring>
#include "app/document/document.h"
#include "app/drafting/command_host.h"
#include "app/objects/edits.h"
#include "cad/cad_console.h"
#include "scene/undo_stack.h"
#include "scene/vr_shared.h"
#include <fstream>

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "app/drafting/cad_view.h"
#include "support/outside_tools.h"

namespace zelt {
namespace {

// Feeds small text files to the point list import, then checks the message, the Points made, the
// selection and the undo count, and sends the Points out again through the export. Two layers are
// set up with the second one active, so Points put on the active layer can be told from Points put
// on the first. The shift is added on the way in and taken off on the way out, so the numbers
// written are those of the source file. Steps are counted around the imports because a list that
// gives Points records one step and a list that gives none records nothing.
struct PointLists : test::AppFixture {
    void SetUp() override
    {
        AppFixture::SetUp();
        Layer zero, survey;
        std::strcpy(zero.name, "0");
        std::strcpy(survey.name, "Survey");
        std::lock_guard lock(app->shared.layersMutex);
        app->shared.layers = {zero, survey};
        // An index into the layers just stored, so 1 is Survey.
        app->shared.activeLayer.store(1);
    }
    void shiftBy(const glm::dvec3& s)
    {
        // The three components are stored before the flag that says a shift is set, so the flag
        // does not go up ahead of its values.
        for (int i = 0; i < 3; ++i) app->shared.globalShift[std::size_t(i)].store(s[i]);
        app->shared.globalShiftSet.store(1);
    }
    std::filesystem::path write(const char* name, const std::string& text)
    {
        const auto path = dir / name;
        // Binary mode keeps "\n" as it is on Windows too. The temporary stream closes at the end
        // of the statement, so the file is complete when the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::size_t steps() { return app->document.history.undoStack.size(); }
};

TEST_F(PointLists, ImportedPointsGoOutAgainInSurveyCoordinates)
{
    shiftBy({1000, 2000, 0});
    // The comma inside the quoted name must not split the field. Of the three lines only this one
    // gives a Point; the heading and the line with semicolons are the 2 skipped.
    const auto list = write("in.csv", "name,x,y,z,code\n\"P,1\",1.5,2.5,3,TREE\n7;8;9,25\n");
    std::string message;
    const std::size_t before = steps();
    ASSERT_TRUE(app->objectEdits.importPointList(list.string(), 0, message)) << message;
    EXPECT_EQ(message, "Imported 1 Point(s) onto layer Survey (2 line(s) skipped), the global shift added");
    // The argument 2 goes with rows of bare coordinates, where 0 above goes with rows that begin
    // with a name.
    ASSERT_TRUE(app->objectEdits.importPointList(write("xyz.txt", "7 8 9.25\n").string(), 2, message)) << message;
    EXPECT_EQ(steps(), before + 2);
    const std::vector<std::uint32_t> selected = app->commands.cadView.selectedPointIds();
    ASSERT_EQ(selected.size(), 1u) << "the last import's Points are the selection";
    {
        std::lock_guard lock(app->shared.stateMutex);
        const draw::DrawPoint* p = app->shared.drawing.findPoint(selected[0]);
        ASSERT_NE(p, nullptr);
        // 7 + 1000, 8 + 2000 and 9.25 + 0; these sums are exact in a double, so plain equality
        // holds.
        EXPECT_EQ(p->p, glm::dvec3(1007, 2008, 9.25));
        EXPECT_STREQ(p->li, "Survey");
        EXPECT_NE(p->nm[0], 0) << "a nameless row is named";
    }

    // Only the second import's Point is selected at this stage; with the selection emptied the
    // export writes both.
    app->commands.cadView.selectedPointIds().clear();
    const auto out = dir / "out.csv";
    ASSERT_TRUE(app->objectEdits.exportPointList(out.string(), message)) << message;
    EXPECT_EQ(message, "Exported 2 Point(s)");
    if (!test::havePythonModules("csv")) GTEST_SKIP() << "no Python to read the file back";
    std::string rows;
    // Joining the fields with '|' shows where the reader split them, so "P,1" has to come back as
    // one field. newline='' leaves the line ends to the csv module.
    ASSERT_TRUE(test::runTool({test::kPython, "-c",
                               "import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline='')): print('|'.join(r))",
                               out.string()},
                              rows))
        << rows;
    // The two nested finds cut the output at its second line end, leaving the heading and the
    // first Point.
    EXPECT_EQ(rows.substr(0, rows.find('\n', rows.find('\n') + 1)),
              "name|x|y|z|code\nP,1|1.5000|2.5000|3.0000|TREE");
    // This Point's name was made up by the import, so only its coordinates are compared.
    EXPECT_NE(rows.find("|7.0000|8.0000|9.2500|"), std::string::npos) << rows;
}

TEST_F(PointLists, ListsThatGiveNothingLeaveTheDrawingAndTheUndoAlone)
{
    std::string message;
    const std::size_t before = steps();
    EXPECT_FALSE(app->objectEdits.importPointList((dir / "missing.csv").string(), 0, message));
    EXPECT_EQ(message, "Point list: cannot open " + (dir / "missing.csv").string());
    // The row has enough fields, but where the coordinates belong there are words.
    EXPECT_FALSE(app->objectEdits.importPointList(write("words.csv", "a,b,c,d\n\n").string(), 0, message));
    EXPECT_EQ(message, "Point list: no points read -- check the column order");
    EXPECT_EQ(steps(), before);
    const auto out = dir / "none.csv";
    EXPECT_FALSE(app->objectEdits.exportPointList(out.string(), message));
    EXPECT_EQ(message, "No Points to export");
    // The refused export must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(PointLists, RowsThatCannotStandAsPointsAreRefusedByTheirLineNumbers)
{
    // from_chars reads "nan" and "inf" as numbers; such a row, or one that overflows once shifted, gives no
    // Point and must not take the import down with it.
    shiftBy({1e308, 0, 0});
    std::string message;
    const std::size_t before = steps();
    const auto list = write("odd.csv", "P1,1,2,3\nP2,nan,2,3\n\nP3,1,-inf,3\nP4,1e308,5,6\nP5,4,5,6\n");
    ASSERT_TRUE(app->objectEdits.importPointList(list.string(), 0, message)) << message;
    EXPECT_EQ(message, "Imported 2 Point(s) onto layer Survey (3 line(s) skipped), the global shift added -- "
                       "line 2: a coordinate is not a finite number; line 4: a coordinate is not a finite number; "
                       "line 5: no Point can be made there");
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(app->commands.cadView.selectedPointIds().size(), 2u);
    {
        std::lock_guard lock(app->shared.stateMutex);
        std::string fault;
        // The drawing's own consistency check shows that nothing of the refused rows was left in
        // it.
        EXPECT_TRUE(app->shared.drawing.check(&fault)) << fault;
    }

    EXPECT_FALSE(app->objectEdits.importPointList(write("nan.csv", "nan inf 1\n").string(), 2, message));
    EXPECT_EQ(message, "Point list: no points read -- line 1: a coordinate is not a finite number");
    // This number is finite as read and overflows only once shifted, so the reason given differs
    // from that for "nan inf 1".
    EXPECT_FALSE(app->objectEdits.importPointList(write("far.csv", "1e308 1 1\n").string(), 2, message));
    EXPECT_EQ(message, "Point list: no points read -- line 1: no Point can be made there");
    EXPECT_EQ(steps(), before + 1) << "a list that gave no Point records no step";
}

}  // namespace
}  // namespace zelt
