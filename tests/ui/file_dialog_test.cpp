#include "ui/file_dialog.h"
#include "ui/file_dialog_kinds.h"
#include "support/headless_imgui.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

namespace zelt::ui {
namespace {
namespace fs = std::filesystem;

TEST(FileDialogFilter, PatternsMatchIgnoringAsciiCase)
{
    const std::vector<std::tuple<const char*, const char*, bool>> cases = {
        {"scan.LAS", "*.las;*.laz", true},
        {"scan.laz", "*.las;*.laz", true},
        {"scan.las.bak", "*.las", false},
        {"METADATA.JSON", "metadata.json", true},
        {"other.json", "metadata.json", false},
        {"anything", "*.*", true},
        {"plan.dxf", "", true},
    };
    for (const auto& [name, patterns, match] : cases) EXPECT_EQ(matchesFilter(name, patterns), match) << name << " " << patterns;
}

struct DialogFixture : ::testing::Test {
    test::TempDir dir;
    FileDialog dialog;
    std::optional<std::string> result;
    void SetUp() override
    {
        fs::create_directory(dir / "sub");
        for (const char* name : {"b.las", "a.LAZ", "job.zelta", "notes.txt"}) std::ofstream(dir / name) << "x";
    }
    void open(FileDialogRequest request)
    {
        request.startFolder = dir.path();
        dialog.open(std::move(request), [this](const std::string& p) { result = p; });
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : dialog.entries()) out.push_back(e.name);
        return out;
    }
};

TEST_F(DialogFixture, FoldersFirstThenFilesOfTheFilter)
{
    open(openCloudRequest());
    EXPECT_EQ(names(), (std::vector<std::string>{"sub", "a.LAZ", "b.las", "notes.txt"}));
    dialog.selectFilter(2);  // LAS / LAZ
    EXPECT_EQ(names(), (std::vector<std::string>{"sub", "a.LAZ", "b.las"}));
    dialog.selectFilter(3);  // E57
    EXPECT_EQ(names(), (std::vector<std::string>{"sub"}));
}

TEST_F(DialogFixture, PickFromTheListOrTypeAPath)
{
    open(openCloudRequest());
    dialog.pickEntry("b.las");
    dialog.confirm();
    EXPECT_EQ(result, (dir / "b.las").string());
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_EQ(dialog.recentFolders().front(), dir.path().string());

    result.reset();
    open(openProjectRequest());
    dialog.typePath((dir / "job.zelta").string());
    dialog.confirm();
    EXPECT_EQ(result, (dir / "job.zelta").string());
}

TEST_F(DialogFixture, SeveralFilesArePickedWithCtrlAndShiftAndComeBackInListOrder)
{
    std::optional<std::vector<std::string>> many;
    FileDialogRequest request = openAnyRequest();
    request.startFolder = dir.path();
    dialog.openMany(request, [&](const std::vector<std::string>& p) { many = p; });
    dialog.selectFilter(4);  // all files: a.LAZ, b.las, job.zelta, notes.txt
    dialog.pickEntry("notes.txt");
    dialog.pickEntry("a.LAZ", true);
    EXPECT_EQ(dialog.chosen(), (std::vector<std::string>{"notes.txt", "a.LAZ"}));
    dialog.pickEntry("b.las", false, true);  // from a.LAZ to b.las
    EXPECT_EQ(dialog.chosen(), (std::vector<std::string>{"a.LAZ", "b.las"}));
    dialog.pickEntry("job.zelta", true);
    dialog.pickEntry("b.las", true);  // dropped again
    dialog.confirm();
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(*many, (std::vector<std::string>{(dir / "a.LAZ").string(), (dir / "job.zelta").string()}));

    // A plain click after a Ctrl+click takes that file alone; Cancel gives no file.
    many.reset();
    dialog.openMany(request, [&](const std::vector<std::string>& p) { many = p; });
    dialog.pickEntry("a.LAZ");
    dialog.pickEntry("b.las", true);
    dialog.pickEntry("b.las");
    dialog.confirm();
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(*many, (std::vector<std::string>{(dir / "b.las").string()}));
    many.reset();
    dialog.openMany(request, [&](const std::vector<std::string>& p) { many = p; });
    dialog.cancel();
    ASSERT_TRUE(many.has_value());
    EXPECT_TRUE(many->empty());
}

TEST_F(DialogFixture, MissingFilesAndUnreadableFoldersEndWithASentence)
{
    open(openProjectRequest());
    dialog.typePath("gone.zelta");
    dialog.confirm();
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(dialog.message(), "The file " + (dir / "gone.zelta").string() + " does not exist.");
    EXPECT_FALSE(dialog.enterFolder(dir / "nowhere"));
    EXPECT_NE(dialog.message().find("cannot be listed"), std::string::npos) << dialog.message();
    EXPECT_EQ(dialog.folder(), dir.path()) << "the dialog stays where it was";
    dialog.typePath("sub");
    dialog.confirm();  // a typed folder is entered
    EXPECT_EQ(dialog.folder(), dir / "sub");
    dialog.cancel();
    EXPECT_EQ(result, "");
}

TEST_F(DialogFixture, TheFolderPickerListsFoldersAndAnswersWithAFolder)
{
    fs::create_directory(dir / "sub" / "deeper");
    struct Case {
        const char* typed;       // the name box when OK is pressed
        std::string answer;      // the folder handed back; empty: refused with a sentence
    };
    const std::vector<Case> cases = {
        {"", dir.path().string()},                      // the folder shown
        {"sub", (dir / "sub").string()},                // a folder inside it, named
        {"sub/", (dir / "sub").string()},               // ... with a trailing slash
        {"notes.txt", ""},                              // a file is not a folder
        {"nowhere", ""},
    };
    for (const Case& c : cases) {
        result.reset();
        open(pickFolderRequest("Folder for the generated clouds", {}));
        EXPECT_EQ(names(), (std::vector<std::string>{"sub"})) << "files are not listed";
        dialog.typePath(c.typed);
        dialog.confirm();
        if (c.answer.empty()) {
            EXPECT_FALSE(result.has_value()) << c.typed;
            EXPECT_NE(dialog.message().find("does not exist"), std::string::npos) << dialog.message();
            EXPECT_TRUE(dialog.isOpen());
            dialog.cancel();
            EXPECT_EQ(result, "") << "a cancelled pick answers with nothing";
        } else {
            EXPECT_EQ(result, c.answer) << c.typed;
            EXPECT_EQ(dialog.recentFolders().front(), c.answer) << "the picked folder is the one to come back to";
        }
    }
    // Entering a folder from the list and taking it as it is shown.
    result.reset();
    open(pickFolderRequest("Folder for the scan job", {}));
    dialog.pickEntry("sub");
    EXPECT_EQ(names(), (std::vector<std::string>{"deeper"}));
    dialog.confirm();
    EXPECT_EQ(result, (dir / "sub").string());
    // A folder a job is still to make: the picker starts in the nearest folder above it that exists.
    EXPECT_EQ(pickFolderRequest("", dir / "sub" / "scan_job" / "more").startFolder, dir / "sub");
    EXPECT_EQ(pickFolderRequest("", dir / "sub").startFolder, dir / "sub");
    EXPECT_EQ(pickFolderRequest("", "relative/nowhere").startFolder, fs::path()) << "none exists: the last folder";
}

TEST_F(DialogFixture, SaveAsksBeforeReplacingTheFinalName)
{
    struct Case {
        const char* typed;
        int filter;
        const char* asked;           // the name the replace question names, "" when not asked
        std::optional<bool> answer;
        const char* result;          // nullptr: the dialog is still open
    };
    const std::vector<Case> cases = {
        {"new", 0, "", std::nullopt, "new.zelta"},
        {"job", 0, "job.zelta", false, nullptr},  // the name with its extension exists; No goes back to the dialog
        {"job", 0, "job.zelta", true, "job.zelta"},
        {"b", 2, "", std::nullopt, "b.zelta"},  // "All files": the default extension
        // A project is always a pack: the question and the result name the file that is written.
        {"notes.txt", 0, "", std::nullopt, "notes.txt.zelta"},
        {"job.ZELTA", 0, "", std::nullopt, "job.ZELTA.zelta"},
    };
    for (const Case& c : cases) {
        open(saveProjectRequest("", {}));  // cancels a dialog left open by the case before
        result.reset();
        dialog.selectFilter(c.filter);
        dialog.typePath(c.typed);
        dialog.confirm();
        EXPECT_EQ(dialog.replaceAsked(), *c.asked ? (dir / c.asked).string() : "") << c.typed;
        if (c.answer) {
            EXPECT_FALSE(result.has_value()) << "nothing is returned before the answer";
            dialog.answerReplace(*c.answer);
        }
        if (!c.result) {
            EXPECT_FALSE(result.has_value()) << c.typed;
            EXPECT_TRUE(dialog.isOpen()) << c.typed;
            continue;
        }
        EXPECT_EQ(result, (dir / c.result).string()) << c.typed;
    }
}

TEST_F(DialogFixture, ReplaceQuestionNamesTheExtendedPath)
{
    open(saveCloudRequest(""));
    dialog.selectFilter(0);
    dialog.typePath("b");
    dialog.confirm();
    EXPECT_EQ(dialog.replaceAsked(), (dir / "b.las").string());
    // Other save kinds keep a typed extension.
    open(saveCloudRequest(""));
    dialog.typePath("notes.txt");
    dialog.confirm();
    EXPECT_EQ(dialog.replaceAsked(), (dir / "notes.txt").string());
}

TEST_F(DialogFixture, DrawsInAHeadlessContextAndCancelsWhenReplaced)
{
    ImGuiContext* ctx = test::createHeadlessImGui();
    open(openCloudRequest());
    for (int frame = 0; frame < 2; ++frame) {
        ImGui::NewFrame();
        dialog.draw();
        ImGui::Render();
    }
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_FALSE(result.has_value());
    open(openDxfRequest());  // a new request cancels the open one
    EXPECT_EQ(result, "");
    ImGui::DestroyContext(ctx);
}

}  // namespace
}  // namespace zelt::ui
