/*
 * Checks the live CAD link against the recording fake, from single helper rules up to whole
 * pushes. The push tests connect and push on the test's own thread, then compare the fake's model,
 * layers, linetypes and call log and the link's status text. The connect and thread tests go
 * through makeCadLink and the request functions, whose work happens on the link's thread, so they
 * poll for a result before checking it. To catch the link in the middle of a push, the fake holds
 * an AddLine until the test releases it.
 */
#include <gtest/gtest.h>
#include "scene/drawing.h"
#include "scene/layer.h"
#include "scene/line_record.h"

#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

#include "cad/cad_link.h"
#include "cad_link_fake.h"
#include "core/thread_start.h"
#include "platform/private_temp.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

using test::FakeCad;
using test::FakeHost;

LineRecord line(glm::dvec3 a, glm::dvec3 b, const char* layer, std::uint8_t type = 0, float dash = 0.5f)
{
    LineRecord r;
    r.a = a;
    r.b = b;
    draw::setFixedText(r.layer, layer);
    r.colour = {0, 0, 255, 255};
    r.dashStyle = type;
    r.dashLength = dash;
    return r;
}

// A link connected to the fake (the thread is not used: tests call connect and push on their own thread).
struct Connected {
    std::shared_ptr<FakeCad> cad = std::make_shared<FakeCad>();
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>(cad);
    CadLink link{host};
    test::TempDir tmp;
    Connected()
    {
        // Set before any push, because a push with dashed lines writes its linetype file under
        // this root; the destructor lifts it before tmp is destroyed.
        platform::overridePrivateTempRoot(tmp.path());
        EXPECT_TRUE(link.connect());
    }
    ~Connected() { platform::overridePrivateTempRoot({}); }
};

std::filesystem::path linetypeFile()
{
    std::filesystem::path dir;
    std::string error;
    EXPECT_TRUE(platform::privateTempDir(dir, error)) << error;
    return dir / "zelta_linetypes.lin";
}

// One export that yields eleven model entities: a line, a circle, an arc, three polyline segments,
// a solid, a 3D face, an insert, a text and a point.
DxfExportData everyKind()
{
    DxfExportData d;
    Layer l;
    draw::setFixedText(l.name, "Wall 1/2");
    l.r = 255, l.g = 0, l.b = 0;
    d.layers.push_back(l);
    d.lines.push_back(line({0, 0, 0}, {1, 0, 0}, "Wall 1/2", 1, 0.25f));
    DxfCircle c;
    c.centre = {5, 5, 0};
    c.radius = 2;
    c.layer = "C";
    d.circles.push_back(c);
    c.isArc = true;
    c.startDeg = 0;
    c.endDeg = 90;
    d.circles.push_back(c);
    d.polylines.push_back(DxfPolyline{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, "P", false, 0, 2, 0.5f});
    // A polyline of one point has no segment and must add nothing to the model.
    d.polylines.push_back(DxfPolyline{{{9, 9, 9}}, "P", false, 0, 0, 0.5f});
    DxfText t;
    t.position = {1, 2, 3};
    t.height = 0.5;
    t.text = "down";
    t.layer = "T";
    // For this normal the DXF arbitrary axis rule takes Y x N = (-1,0,0) as the local x axis. The
    // text runs along (1,0,0), half a turn away, hence the expected Rotation=3.14159.
    t.hasAxes = true;
    t.normal = {0, 0, -1};
    t.xAxis = {1, 0, 0};
    d.texts.push_back(t);
    d.points.push_back(DxfPoints{{{7, 7, 7}}, "PTS"});
    DxfFace f;
    // Nearly flat: one corner is 1e-10 higher, which still arrives as AddSolid. Below, one corner
    // is raised by 0.001 and the triangle arrives as Add3DFace. Both repeat the third corner as
    // the fourth.
    f.corners = {glm::dvec3{0, 0, 1}, glm::dvec3{1, 0, 1 + 1e-10}, glm::dvec3{0, 1, 1}};
    f.layer = "F";
    d.faces.push_back(f);
    f.corners[2].z = 1.001;
    f.hasColour = true;
    f.colour = {0, 255, 0, 255};
    d.faces.push_back(f);
    DxfBlock b;
    b.name = "Door";
    b.lines.push_back(line({0, 0, 0}, {1, 0, 0}, "0"));
    d.blocks.push_back(b);
    DxfInsert in;
    in.block = "Door";
    in.layer = "B";
    in.position = {3, 4, 0};
    // Read row by row, this matrix sends (1,0,0) to (0,1,0), a quarter turn, which is expected as
    // the rotation 1.5708.
    in.axes = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    d.inserts.push_back(in);
    return d;
}

// Turns each model entity into one line: type, layer, arguments, then the listed properties in
// this fixed order, whatever order they were set in. It reads the model without the lock, so no
// push may be running.
std::vector<std::string> modelSummary(FakeCad& cad)
{
    std::vector<std::string> out;
    for (const auto& e : cad.model) {
        std::string s = e->type + " " + e->layer();
        for (const CadValue& a : e->args) s += " " + test::describe(a);
        for (const char* p : {"Linetype", "color", "Normal", "Rotation"}) {
            auto it = e->props.find(p);
            if (it != e->props.end()) s += std::string(" ") + p + "=" + test::describe(it->second);
        }
        out.push_back(s);
    }
    return out;
}

TEST(CadLinkPush, EveryEntityKindArrivesAsItsAutomationCalls)
{
    Connected c;
    ASSERT_TRUE(c.link.push(everyKind(), "ZELTA-"));
    const std::vector<std::string> expected = {
        "AddLine ZELTA-Wall_1_2 (0 0 0) (1 0 0) Linetype='ZLDASHED_250'",
        "AddCircle ZELTA-C (5 5 0) 2",
        "AddArc ZELTA-C (5 5 0) 2 0 1.5708",
        "AddLine ZELTA-P (0 0 0) (1 0 0) Linetype='ZLDOT_500'",
        "AddLine ZELTA-P (1 0 0) (1 1 0) Linetype='ZLDOT_500'",
        "AddLine ZELTA-P (1 1 0) (0 1 0) Linetype='ZLDOT_500'",
        "AddSolid ZELTA-F (0 0 1) (1 0 1) (0 1 1) (0 1 1)",
        "Add3DFace ZELTA-F (0 0 1) (1 0 1) (0 1 1.001) (0 1 1.001) color=3",
        "InsertBlock ZELTA-B (3 4 0) 'ZELTA-Door' 1 1 1 1.5708 Rotation=1.5708",
        "AddText ZELTA-T 'down' (1 2 3) 0.5 Normal=(0 0 -1) Rotation=3.14159",
        "AddPoint ZELTA-PTS (7 7 7)",
    };
    EXPECT_EQ(modelSummary(*c.cad), expected);
    // Checked first, because operator[] on the map would create the block that is being looked
    // for.
    ASSERT_EQ(c.cad->blocks.count("ZELTA-Door"), 1u);
    ASSERT_EQ(c.cad->blocks["ZELTA-Door"].size(), 1u);
    EXPECT_EQ(c.cad->blocks["ZELTA-Door"][0]->layer(), "ZELTA-0");
    // Layers are made in another order than the entities arrive: T and PTS come before F and B.
    // DIM is there though no entity uses it, and ZELTA-0 comes from the line inside the block.
    EXPECT_EQ(c.cad->layerOrder, (std::vector<std::string>{"ZELTA-Wall_1_2", "ZELTA-DIM", "ZELTA-C", "ZELTA-P",
                                                            "ZELTA-T", "ZELTA-PTS", "ZELTA-F", "ZELTA-B", "ZELTA-0"}));
    EXPECT_EQ(c.cad->layers["ZELTA-Wall_1_2"], 5);  // the line's blue decides after the layer's red
    EXPECT_EQ(c.cad->linetypes, (std::vector<std::string>{"ZLDASHED_250", "ZLDOT_500"}));
    // The name ends in the length times 1000. For the dashed 0.25 the gap is half the length,
    // 0.125; for the dotted 0.5 the mark is 0 and the gap is 0.4 times the length, 0.2.
    EXPECT_EQ(c.cad->linetypeFile, "*ZLDASHED_250,Dashed\nA,0.2500,-0.1250\n*ZLDOT_500,Dotted\nA,0,-0.2000\n");
    // Both linetypes are loaded before the first entity, the whole push is one undo group.
    const auto calls = c.cad->calls();
    auto at = [&](const std::string& s) { return std::find(calls.begin(), calls.end(), s) - calls.begin(); };
    EXPECT_LT(at("Linetypes.Load('ZLDOT_500','" + linetypeFile().string() + "')"),
              at("ModelSpace.AddLine((0 0 0),(1 0 0))"));
    EXPECT_LT(at("Doc.StartUndoMark()"), at("SelectionSets.Add('ZELTA_SYNC')"));
    EXPECT_EQ(calls.back(), "Doc.EndUndoMark()");
    EXPECT_EQ(c.link.statusText().rfind("Live: 11 entities pushed (0 wiped) in ", 0), 0u) << c.link.statusText();
}

TEST(CadLinkPush, ASecondPushReplacesOnlyItsOwnFamily)
{
    Connected c;
    DxfExportData pts;
    pts.points.push_back(DxfPoints{{{1, 1, 1}, {2, 2, 2}}, "S"});
    // ZELTAPTS- and ZELTA- share five letters and part at the sixth character, so the wipe of one
    // family must compare the dash as well.
    ASSERT_TRUE(c.link.push(pts, "ZELTAPTS-"));
    ASSERT_TRUE(c.link.push(everyKind(), "ZELTA-"));
    const auto first = modelSummary(*c.cad);
    ASSERT_TRUE(c.link.push(everyKind(), "ZELTA-"));
    // The points went in first and survive, and the new mirror is appended behind them, so the
    // list equals the earlier one.
    EXPECT_EQ(modelSummary(*c.cad), first);
    EXPECT_EQ(c.cad->blocks["ZELTA-Door"].size(), 1u);  // emptied and refilled
    EXPECT_EQ(c.link.statusText().rfind("Live: 11 entities pushed (11 wiped)", 0), 0u) << c.link.statusText();
    EXPECT_TRUE(c.cad->selectionSets.empty());
    // An empty mirror wipes the mirror, keeps the points, and makes only the DIM layer.
    c.cad->layerOrder.clear();
    // Cleared together: the fake records a layer's order only when the name is absent from
    // `layers`.
    c.cad->layers.clear();
    ASSERT_TRUE(c.link.push(DxfExportData{}, "ZELTA-"));
    EXPECT_EQ(modelSummary(*c.cad), (std::vector<std::string>{"AddPoint ZELTAPTS-S (1 1 1)", "AddPoint ZELTAPTS-S (2 2 2)"}));
    EXPECT_EQ(c.cad->layerOrder, std::vector<std::string>{"ZELTA-DIM"});
    EXPECT_EQ(c.link.statusText().rfind("Live: 0 entities pushed (11 wiped)", 0), 0u) << c.link.statusText();
}

TEST(CadLinkPush, OneLineIsOneEntityAndContinuousLinesNeedNoLinetypeFile)
{
    Connected c;
    DxfExportData d;
    d.lines.push_back(line({0, 0, 0}, {1, 1, 1}, "", 0, 0.5f));
    ASSERT_TRUE(c.link.push(d, "ZELTA-"));
    EXPECT_EQ(modelSummary(*c.cad), std::vector<std::string>{"AddLine ZELTA-0 (0 0 0) (1 1 1)"});
    EXPECT_TRUE(c.cad->linetypes.empty());
    EXPECT_FALSE(std::filesystem::exists(linetypeFile()));
    EXPECT_EQ(c.link.statusText().rfind("Live: 1 entity pushed (0 wiped)", 0), 0u) << c.link.statusText();
}

TEST(CadLinkPush, BusyAndLostPrograms)
{
    struct Case {
        bool document;
        CadStatus documentStatus, lineStatus;
        bool result;
        const char* status;
        std::size_t entities;
    } cases[] = {
        {false, kCadCallRejected, kCadOk, true, "AutoCAD is busy (command in progress) -- will retry on the next change.", 0},
        {false, kCadFail, kCadOk, false, "Lost AutoCAD -- Connect again once it is running.", 0},
        {true, kCadOk, kCadCallRejected, true, "AutoCAD went busy mid-sync -- will retry on the next change.", 0},
    };
    for (const Case& k : cases) {
        Connected c;
        // Changed only after Connected has connected, which needs an open document.
        c.cad->hasDocument = k.document;
        c.cad->documentStatus = k.documentStatus;
        c.cad->addLineStatus = k.lineStatus;
        // A rejected call counts as busy and push still returns true; kCadFail from ActiveDocument
        // counts as lost and returns false. In the third case the first entity is already refused,
        // so the model stays empty.
        EXPECT_EQ(c.link.push(everyKind(), "ZELTA-"), k.result);
        EXPECT_EQ(c.link.statusText(), k.status);
        EXPECT_EQ(c.cad->model.size(), k.entities);
    }
}

TEST(CadLinkPush, ProgressEveryFiveHundredAndRefusedTextsUncounted)
{
    Connected c;
    DxfExportData d;
    // 1001 points and one text make the total of 1002, so progress is due at 500 and at 1000.
    d.points.push_back(DxfPoints{std::vector<glm::dvec3>(1001, glm::dvec3(1)), "P"});
    DxfText empty;
    empty.layer = "T";
    d.texts.push_back(empty);  // still sent; the program refuses it
    std::vector<std::string> seen;
    // Runs before each add, on the pushing thread and outside the fake's lock. Only changes of the
    // status are kept, so about a thousand adds give three entries, the first being the text left
    // by connect.
    c.cad->beforeAdd = [&] {
        std::string s = c.link.statusText();
        if (seen.empty() || seen.back() != s) seen.push_back(s);
    };
    ASSERT_TRUE(c.link.push(d, "ZELTA-"));
    EXPECT_EQ(seen, (std::vector<std::string>{"Connected to site.dwg (AutoCAD).", "Live: pushing 500 / 1002...",
                                              "Live: pushing 1000 / 1002..."}));
    EXPECT_EQ(c.cad->model.size(), 1001u);
    EXPECT_NE(std::find(c.cad->log.begin(), c.cad->log.end(), "ModelSpace.AddText('',(0 0 0),0)"), c.cad->log.end());
    EXPECT_EQ(c.link.statusText().rfind("Live: 1001 entities pushed", 0), 0u) << c.link.statusText();
}

TEST(CadLinkConnect, Messages)
{
    struct Case {
        // 0 looks for either program, 1 for AutoCAD only, 2 for ZWCAD only.
        int choice;
        std::vector<std::string> registered, running;
        bool hasDocument;
        const char* status;
        bool ok;
    } cases[] = {
        {0, {}, {}, true, "AutoCAD or ZWCAD is not installed (no COM registration). AutoCAD LT has no COM.", false},
        {1, {}, {}, true, "AutoCAD is not installed (no COM registration). AutoCAD LT has no COM.", false},
        {2, {}, {}, true, "ZWCAD is not installed (no COM registration).", false},
        {0, {"AutoCAD.Application", "ZWCAD.Application"}, {}, true,
         "No running AutoCAD or ZWCAD found -- start it and open a drawing, then Connect.", false},
        {0, {"AutoCAD.Application", "ZWCAD.Application"}, {"ZWCAD.Application"}, false,
         "ZWCAD is running but has no open drawing.", false},
        {2, {"ZWCAD.Application"}, {"ZWCAD.Application"}, true, "Connected to site.dwg (ZWCAD).", true},
    };
    for (const Case& k : cases) {
        auto cad = std::make_shared<FakeCad>();
        auto host = std::make_shared<FakeHost>(cad);
        host->registered = k.registered;
        host->running = k.running;
        cad->hasDocument = k.hasDocument;
        std::unique_ptr<CadLink> link;
        makeCadLink(link, host);
        EXPECT_EQ(link->statusText(), "Not connected.");
        link->requestConnect(k.choice);
        // Polls for about a second at most and ends once the status has changed, so the link must
        // not show a passing message before its final one.
        for (int i = 0; i < 500 && link->statusText() == "Not connected."; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(link->statusText(), k.status);
        EXPECT_EQ(link->connected(), k.ok);
        EXPECT_EQ(link->connectedName(), k.ok ? "ZWCAD" : "");
    }
}

TEST(CadLinkConnect, ThisSystemHasNoCadProgram)
{
    std::unique_ptr<CadLink> link;
    makeCadLink(link);
    link->requestConnect(0);
    for (int i = 0; i < 500 && link->statusText() == "Not connected."; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(link->statusText(), "AutoCAD or ZWCAD is not installed (no COM registration). AutoCAD LT has no COM.");
    EXPECT_FALSE(link->connected());
}

// Waits up to about 4 seconds (2000 times 2 ms) and then returns without a failure, so each caller
// must check the condition or its effects afterwards.
void waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

TEST(CadLinkThread, QueueKeepsTheNewestPushPerPrefixAndDisconnectCancels)
{
    test::TempDir tmp;
    platform::overridePrivateTempRoot(tmp.path());
    auto cad = std::make_shared<FakeCad>();
    std::unique_ptr<CadLink> link;
    makeCadLink(link, std::make_shared<FakeHost>(cad));
    // Not connected: a push reaches the thread and is dropped without a message.
    DxfExportData one;
    one.lines.push_back(line({0, 0, 0}, {1, 0, 0}, "A"));
    link->requestPush(DxfExportData(one), "ZELTA-");
    waitFor([&] { return !link->busy(); });
    EXPECT_EQ(link->statusText(), "Not connected.");
    EXPECT_TRUE(cad->model.empty());

    link->requestConnect(1);
    waitFor([&] { return link->connected(); });
    ASSERT_TRUE(link->connected());
    cad->holdLines = true;
    DxfExportData many;
    for (int i = 0; i < 3; ++i) many.lines.push_back(line({0, 0, 0}, {1, double(i), 0}, "A"));
    link->requestPush(DxfExportData(many), "ZELTA-");
    cad->waitHeld();  // the push is running, held in its first line
    EXPECT_TRUE(link->busy());
    // The line counts serve as marks. Requests of 1, 3 and 4 lines go to ZELTA- and one of 2 to
    // ZELTAPTS-; the newest ZELTA- request replaces the waiting ones and ends up behind ZELTAPTS-,
    // leaving 2 and then 4.
    for (std::size_t n : {1, 2, 3}) {
        DxfExportData d;
        d.lines.resize(n);
        link->requestPush(std::move(d), n == 2 ? "ZELTAPTS-" : "ZELTA-");
    }
    DxfExportData last;
    last.lines.resize(4);
    link->requestPush(std::move(last), "ZELTA-");
    EXPECT_TRUE(last.lines.empty());
    using Q = std::vector<std::pair<std::string, std::size_t>>;
    EXPECT_EQ(link->queuedForTest(), (Q{{"ZELTAPTS-", 2}, {"ZELTA-", 4}}));
    link->requestDisconnect();
    // The queue is emptied at once, while the running push is still held in the fake.
    EXPECT_TRUE(link->queuedForTest().empty());
    cad->release();
    waitFor([&] { return !link->busy() && !link->connected() && link->statusText().rfind("Disconnected", 0) == 0; });
    EXPECT_EQ(link->statusText(), "Disconnected (pushed entities stay in AutoCAD).");
    EXPECT_EQ(cad->model.size(), 1u);  // the held line; the rest was cancelled
    // A cancelled push must still close its undo group.
    EXPECT_NE(std::find(cad->log.begin(), cad->log.end(), "Doc.EndUndoMark()"), cad->log.end());
    // A disconnect while not connected names no program.
    link->requestDisconnect();
    waitFor([&] { return link->statusText() == "Disconnected (pushed entities stay in the CAD program)."; });
    EXPECT_EQ(link->statusText(), "Disconnected (pushed entities stay in the CAD program).");
    link.reset();
    platform::overridePrivateTempRoot({});
}

// A host whose link thread cannot take the automation the first `failures` times.
class HostThatRefusesTheThread : public FakeHost {
public:
    HostThatRefusesTheThread(std::shared_ptr<FakeCad> cad, int failures) : FakeHost(std::move(cad)), failures_(failures) {}
    void enterThread() override
    {
        // The value before the decrement is compared: with 1 the first thread throws and the
        // second sees 0 and goes on; with 0 none throws. The counter is atomic because the link's
        // threads change it after the test thread has set it.
        if (failures_-- > 0) throw std::runtime_error("the automation refused this thread");
    }

private:
    std::atomic<int> failures_;
};

TEST(CadLinkThread, AThreadThatIsRefusedOrEndsOnAnErrorIsTheStatusAndTheNextConnectStartsAnother)
{
    struct Case {
        const char* what;
        unsigned refusedStarts;
        int enterFailures;
        const char* status;
    };
    // In the first case the middle of the message is the system's own text for EAGAIN, the error a
    // thread start gives when resources run out.
    const Case cases[] = {
        {"the system refuses the thread", 1, 0,
         "The CAD link could not start: the system could not start another thread: Resource temporarily unavailable. "
         "Connect again."},
        {"the thread ends on an error", 0, 1,
         "The CAD link stopped: the automation refused this thread. Connect again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        platform::overridePrivateTempRoot(tmp.path());
        auto cad = std::make_shared<FakeCad>();
        std::unique_ptr<CadLink> link;
        {
            // The scope covers only the link's creation. It ends at the closing brace, so the
            // thread start asked for by requestConnect below can succeed.
            std::optional<ThreadStartFailureScope> refused;
            if (c.refusedStarts) refused.emplace(1, c.refusedStarts);
            makeCadLink(link, std::make_shared<HostThatRefusesTheThread>(cad, c.enterFailures));
        }
        waitFor([&] { return link->statusText() != "Not connected."; });
        EXPECT_EQ(link->statusText(), c.status);
        EXPECT_FALSE(link->connected());
        EXPECT_FALSE(link->busy());

        // A failed thread must leave the link usable: this request has to start a new thread as
        // well as connect.
        link->requestConnect(1);
        waitFor([&] { return link->connected(); });
        EXPECT_TRUE(link->connected()) << link->statusText();
        DxfExportData one;
        one.lines.push_back(line({0, 0, 0}, {1, 0, 0}, "A"));
        link->requestPush(std::move(one), "ZELTA-");
        waitFor([&] { return !link->busy() && !cad->model.empty(); });
        EXPECT_FALSE(cad->model.empty()) << "the new thread pushes";
    }
}

TEST(CadLinkThread, DestroyingTheLinkStopsARunningPush)
{
    auto cad = std::make_shared<FakeCad>();
    std::unique_ptr<CadLink> link;
    makeCadLink(link, std::make_shared<FakeHost>(cad));
    link->requestConnect(0);
    waitFor([&] { return link->connected(); });
    cad->holdLines = true;
    DxfExportData d;
    d.lines.resize(1000);
    link->requestPush(std::move(d), "ZELTA-");
    cad->waitHeld();
    // The destructor waits for the link's thread, which is itself waiting inside the fake. Another
    // thread must release it, or neither wait would end. The 20 ms give the destructor time to ask
    // for the cancel first.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cad->release();
    });
    link.reset();  // returns once the push has seen the cancel and the thread has ended
    releaser.join();
    EXPECT_LT(cad->model.size(), 1000u);
}

TEST(CadLinkTempFile, PlantedLinksAreNeitherFollowedNorTrusted)
{
    test::TempDir tmp;
    platform::overridePrivateTempRoot(tmp.path());
    std::filesystem::path dir;
    std::string error;
    ASSERT_TRUE(platform::privateTempDir(dir, error)) << error;
    // Masked with perms::all to leave out special bits such as setgid; the rest must be 0700.
    EXPECT_EQ(std::filesystem::status(dir).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all);
    // A link planted at the file's name is replaced, never written through.
    const auto victim = tmp / "victim.txt";
    { std::ofstream(victim) << "keep"; }
    std::filesystem::create_symlink(victim, dir / "zelta_linetypes.lin");
    std::filesystem::path written;
    ASSERT_TRUE(platform::writePrivateTempFile("zelta_linetypes.lin", "*X,Dashed\n", &written, error)) << error;
    EXPECT_FALSE(std::filesystem::is_symlink(written));
    std::ifstream v(victim);
    std::string kept;
    v >> kept;
    EXPECT_EQ(kept, "keep");
    // A folder that is a link, or open to others, is refused with a sentence.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(tmp / "elsewhere");
    std::filesystem::create_directory_symlink(tmp / "elsewhere", dir);
    EXPECT_FALSE(platform::privateTempDir(dir, error));
    EXPECT_NE(error.find("is not a private folder"), std::string::npos) << error;
    // Deletes the link, not the folder it points to. This needs the refused call above to have
    // left the path in `dir`.
    std::filesystem::remove(dir);
    std::filesystem::create_directory(dir);
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    EXPECT_FALSE(platform::writePrivateTempFile("zelta_linetypes.lin", "x", nullptr, error));
    platform::overridePrivateTempRoot({});
}

TEST(CadLinkWrappers, RetryRule)
{
    // Up to and including 2000 the answer is a wait of 150 ms before the next try; from 2001 on,
    // or when the second argument is false, -1 means no further try.
    EXPECT_EQ(cadRetryDelayMs(0, true), 150);
    EXPECT_EQ(cadRetryDelayMs(2000, true), 150);
    EXPECT_EQ(cadRetryDelayMs(2001, true), -1);
    EXPECT_EQ(cadRetryDelayMs(0, false), -1);
    EXPECT_EQ(dispCall(nullptr, "X"), kCadPointer);
    EXPECT_EQ(cadLayerName("ZELTA-", "Wall 1/2"), "ZELTA-Wall_1_2");
    EXPECT_EQ(cadLayerName("ZELTA-", ""), "ZELTA-0");
    // For 0.25 the dash is the full length and both gaps are a quarter of it, 0.0625, with a dot
    // (0) between them.
    EXPECT_EQ(cadLinetypeFileText({{3, 0.25f}}), "*ZLDASHDOT_250,Dash-dot\nA,0.2500,-0.0625,0,-0.0625\n");
}

}  // namespace
}  // namespace zelt
