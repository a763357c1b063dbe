// The ReCap export in the running program, started from the Point cloud edit panel's Save Point Cloud dialog:
// with an indexer on PATH (a small script standing in for Autodesk's, which is not installed here) the writer
// choice opens; the built-in writer writes the project, and a second export with the indexer asks to replace it
// and runs the indexer with its arguments as given, never through a shell. One screenshot of the choice is kept.
#include "app/app_process.h"
#include "app/automation_client.h"
#include "links/automation_pipe.h"
#include "platform/local_pipe.h"
#include "support/test_files.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace zelt {
namespace {

namespace fs = std::filesystem;

bool hasItem(platform::PipeConnection& ui, const std::string& label)
{
    int r[4];
    return test::waitShownItem(ui, label, r);
}

TEST(RecapExportGui, TheSaveDialogsReCapTargetAsksForTheWriterAndWritesTheProjectEitherWay)
{
    ZELT_REQUIRE_DISPLAY();
    test::TempDir dir;
    const fs::path las = dir / "survey.las";
    ASSERT_TRUE(test::writeSampleLas(las, 20000));
    // The stand-in indexer writes the project file and keeps the arguments it was given, one a line.
    const fs::path bin = dir / "bin", decap = bin / "decap";
    test::writeFile(decap, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nprintf 'rcp' > \"$2/$3.rcp\"\necho indexed\n");
    fs::permissions(decap, fs::perms::owner_all);
    // Shell characters in the folder reach the indexer as plain text.
    const fs::path out = dir / "out;echo $HOME";
    fs::create_directories(out);
    const fs::path rcp = out / "site.rcp";
    const char* path = std::getenv("PATH");
    test::AppProcess app;
    ASSERT_TRUE(app.start(dir.path(), {"PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")}, {las.string()}));
    ASSERT_TRUE(app.waitForText("[view] the cloud is drawn: ")) << app.stderrText();
    platform::PipeConnection ui;
    std::string error;
    ASSERT_TRUE(platform::connectPipe(links::kAutomationPipeName, 5000, ui, error)) << error;
    ASSERT_TRUE(test::clickShownItem(ui, "Point cloud edit"));  // its tab

    // The built-in writer.
    ASSERT_TRUE(test::clickShownItem(ui, "Save Point Cloud..."));
    ASSERT_TRUE(test::answerFileDialog(ui, rcp.string(), "Save##fd_ok")) << app.stderrText();
    ASSERT_TRUE(hasItem(ui, "Autodesk decap.exe")) << "the writer choice opens: " << app.stderrText();
    EXPECT_TRUE(hasItem(ui, "Export##recapwriter"));
    EXPECT_TRUE(hasItem(ui, "Cancel##recapwriter"));
    ASSERT_TRUE(test::clickShownItem(ui, "ZELTA built-in writer"));
    EXPECT_TRUE(hasItem(ui, "##p_Export density")) << "the density belongs to the built-in writer";
    EXPECT_EQ(test::screenshot("recap_writer_choice.png"), 0);
    ASSERT_TRUE(test::clickShownItem(ui, "Export##recapwriter"));
    ASSERT_TRUE(app.waitForText("[recap] ReCap project written (built-in writer, no ReCap needed): " + rcp.string()))
        << app.stderrText();
    EXPECT_TRUE(fs::is_regular_file(out / "site Support" / "site.rcs"));
    EXPECT_TRUE(fs::is_regular_file(rcp));

    // The indexer, over the project now there: only its Support folder is left, which still counts as a project.
    fs::remove(rcp);
    ASSERT_TRUE(test::clickShownItem(ui, "Save Point Cloud..."));
    ASSERT_TRUE(test::answerFileDialog(ui, rcp.string(), "Save##fd_ok")) << app.stderrText();
    ASSERT_TRUE(test::clickShownItem(ui, "Autodesk decap.exe"));
    ASSERT_TRUE(test::clickShownItem(ui, "Export##recapwriter"));
    ASSERT_TRUE(hasItem(ui, "Replace##recapreplace")) << "the replace question: " << app.stderrText();
    ASSERT_TRUE(test::clickShownItem(ui, "Replace##recapreplace"));
    ASSERT_TRUE(app.waitForText("[recap] ReCap project written: " + rcp.string())) << app.stderrText();
    EXPECT_EQ(test::readFile(rcp), "rcp");
    const fs::path source = out / "site_source.las";
    EXPECT_EQ(test::readFile(fs::path(decap.string() + ".args")),
              "--importWithLicense\n" + out.string() + "\nsite\n" + source.string() + "\n");
    EXPECT_FALSE(fs::exists(source)) << "the indexer's LAS goes once the project is there";
    EXPECT_FALSE(fs::exists(out / "site Support")) << "the replaced project went whole";
    EXPECT_FALSE(fs::exists(out / "site Support.replaced"));

    ui.close();
    EXPECT_EQ(test::closeApp(app, true), 0) << app.stderrText();
}

}  // namespace
}  // namespace zelt
