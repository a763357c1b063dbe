#pragma once
// The typed command line: owns the running command, turns typed lines and view clicks into its input
// operations, keeps the command history and repeats the last command on an empty Enter.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "cad/cad_command.h"
#include "cad/screen_point.h"
#include "scene/drawing.h"

namespace zelt {

struct CadCtx;

// History lines kept before the oldest are dropped, and how many go at once.
inline constexpr std::size_t kCadHistoryLimit = 500;
inline constexpr std::size_t kCadHistoryDrop = 100;

class CadConsole {
public:
    // --- drafting settings (the settings file) ---
    bool polarOn = true;
    double polarInc = 45;
    std::vector<double> polarExtra;
    bool otrackOn = true, otrackAllPolar = false, orthoOn = false, dynOn = true, typeAnywhere = false;
    bool acadFKeys = true, pickAdd = false, blenderKeys = false, blenderNav = false, emulate3 = false;
    int xfOrient = 1, xfPivot = 3;
    bool showStats = false;

    // --- history ---
    std::vector<std::string> history;
    // Lines ever appended to the history (it only grows), so a reader can tell what is new across a trim.
    std::uint64_t linesLogged = 0;
    std::string lastMessage;
    int pulledIndex = -1;

    // --- commands ---
    std::unique_ptr<CadCmd> running;
    std::string shownPrompt;
    std::string lastCommand;
    int errorCount = 0;

    // --- input ---
    std::string line;
    bool focusRequest = false;
    bool textInputElsewhere = false;

    // --- point input ---
    int pickState = 0;  // 0 none, 1 FROM base wanted, 2 FROM offset wanted, 3 first mid point, 4 second
    glm::dvec3 fromBase{0.0};
    bool cursorValid = false;
    glm::dvec3 cursor{0.0};
    int snapKind = -1;
    // Shift was held at the click whose pick the running command is being handed (true only during `picked`).
    bool pickShift = false;

    // --- selection ---
    bool cornerSet = false;
    ScreenPoint corner{0, 0};
    bool removeMode = false;
    int windowMode = 0;  // 0 by drag direction, 1 window, 2 crossing
    std::vector<unsigned> prevEntities, prevPoints;

    // --- application callbacks ---
    // Whether an open cloud sits on the layer of that index (asked under the layer mutex).
    std::function<bool(int)> layerHasCloud;
    // Deletes the layer of that name, finding its index under the application's own layer lock, so a
    // table changed meanwhile never loses the wrong layer; true when it was deleted.
    std::function<bool(const std::string&)> deleteLayer;

    // --- dimensions ---
    // The serial of the dimension added last (0 none): a serial, not an index, so removals elsewhere
    // never make it name another record.
    std::uint64_t lastDimensionSerial = 0;

    // --- grips ---
    bool gripPending = false;

    // --- windows ---
    bool historyOpen = false, settingsOpen = false, quickSelectOpen = false;
    int settingsTab = -1;
    // Geometric tolerance window state; `gdtReady` hands the frame string to the running command.
    bool gdtOpen = false, gdtReady = false, gdtDiameter = false;
    int gdtCharacteristic = 0, gdtModifier = 0;
    char gdtTolerance[16] = {'0', '.', '0', '5', 0};
    char gdtDatums[3][8] = {{'A', 0}, {}, {}};
    // The multi-line text editor; `editorReady` hands its text to the running command.
    bool editorOpen = false, editorReady = false;
    std::string editorTitle;
    char editorText[4096] = {};
    // The frame string of the tolerance window's fields; a "|" typed into a field is dropped, since it
    // separates the fields.
    std::string gdtFrameString() const;

    // --- the settings file "zelta_drafting.txt" ---
    // At most this many extra polar angles are kept (the file reads no more either).
    static constexpr std::size_t kMaxPolarExtra = 32;
    // Where the settings live when no path is given: empty for the file beside the executable (the
    // application points it into its settings folder).
    std::string settingsPath;
    // The file beside the executable; a path given reads or writes that file instead.
    bool loadSettings(const std::string& path = {});
    // Replaces the file in one step (temporary, then rename); false with a sentence in *error.
    bool saveSettings(const std::string& path = {}, std::string* error = nullptr);
    std::string settingsText() const;
    void readSettingsText(const std::string& text);

    // --- the Command line panel's state (drawn by ui/cad_console_panels.h) ---
    std::vector<std::string> recall;  // submitted non-empty lines, oldest first
    int recallPos = -1;
    std::size_t shownHistoryLines = 0;
    char inputBuffer[512] = {};
    bool caretToEnd = false;
    bool inputActive = false;  // the field had the keyboard last frame
    bool blankSubmit = false;  // a blank typed in the field asks for a submit
    // The field's text at that blank, taken out of the field in the frame of the blank, so that what is typed in
    // the next frame starts the next line.
    bool blankLineTaken = false;
    std::string blankLine;
    bool clearField = false;  // the field kept its own copy of a submitted line: it goes in the next frame

    // --- the framework's windows ---
    struct QuickSelect {
        int scope = 0;       // 0 whole drawing, 1 current selection
        int objectType = 0;  // 0 any, 1..12 entity kind + 1, 13 Point
        int property = 0;    // 0 layer, 1 colour, 2 line style, 3 length, 4 text, 5 area
        int op = 0;          // 0 =, 1 <>, 2 >, 3 <, 4 contains
        char value[64] = {};
        int mode = 0;        // 0 include, 1 exclude
        bool append = false;
    } quickSelect;
    // Runs the Quick Select filter and replaces the selection.
    void applyQuickSelect(CadCtx& ctx);
    // Drafting Settings' "Additional angles" field: filled from polarExtra the first time it is drawn.
    char extraAnglesText[128] = {};
    bool extraAnglesFilled = false;
    // Whether the tolerance window and the text editor were drawn last frame (to act on the frame they open).
    bool gdtWasOpen = false, editorWasOpen = false;

    // --- life cycle ---
    void run(CadCtx& ctx, const std::string& text);
    void start(CadCtx& ctx, std::unique_ptr<CadCmd>& cmd, const std::string& name);
    void submit(CadCtx& ctx);
    void cancel(CadCtx& ctx);
    void interpret(CadCtx& ctx, const std::string& typed);
    void refreshPrompt(CadCtx& ctx, bool onlyIfChanged);
    void update(CadCtx& ctx);
    void pullStatus(CadCtx& ctx);
    bool takesViewClicks() const;

    // --- typed input ---
    bool givePoint(CadCtx& ctx, const glm::dvec3& p);
    // One character typed in the 3D view; true when it entered the line.
    bool typeInView(CadCtx& ctx, char c, bool drawingToolActive);

    // --- the 3D view's input, once per frame (taken by ui/cad_console_panels.h) ---
    // The cursor point of a Point step for the mouse at `viewMouse` (view pixels): snapped, else on the
    // drawing plane, with ortho from the request's base.
    void updateCursor(CadCtx& ctx, const ScreenPoint& viewMouse, bool overView, bool shift);
    // The keys the view's input used in the frame of that number (the shortcuts that follow leave them alone).
    int keysTakenFrame = -1;
    std::uint32_t keysTakenMask = 0;  // one bit per ImGuiKey_ value
    bool charsTaken = false;
    // Presses over the view, for the click test: a release within 4 pixels of where its press was.
    bool leftPressed = false, rightPressed = false;
    ScreenPoint leftPressAt{0, 0}, rightPressAt{0, 0};
    // The mouse in view pixels at the last handleInput (the corner of a pending rectangle follows it).
    ScreenPoint viewMouse{0, 0};
    bool mouseOverView = false;

    // --- clicks and selection ---
    // A left click in the view (view pixels) at the running command's step.
    void viewClick(CadCtx& ctx, const ScreenPoint& p, bool shift);
    // A right click: acts as Enter while a command runs. True when it was used.
    bool viewRightClick(CadCtx& ctx);
    bool clickSelect(CadCtx& ctx, const ScreenPoint& p, bool shift);
    bool pickToggle(CadCtx& ctx, const ScreenPoint& p, int mode);
    void finishSelection(CadCtx& ctx);

    // Appends a message line and applies the history limit.
    void appendMessage(const std::string& text);
    // Appends a prompt-like line (not a message); the history limit applies as well.
    void appendLine(const std::string& text);

private:
    void selectOption(CadCtx& ctx, const std::string& upper);
    void pickByText(CadCtx& ctx, const std::string& trimmed, const std::string& upper);
    void endRunning(CadCtx& ctx);
};

// The drafting clipboard, one per process: copied geometry with the ids it had, and its base point.
struct CadClipboard {
    draw::Drawing drawing;
    glm::dvec3 base{0.0};
    bool hasContent = false;
};
CadClipboard& cadClipboard();
// The selected entities and standalone points of a drawing with what they need (points, objects around
// them, their definitions), keeping their ids.
draw::Drawing extractSelection(const draw::Drawing& source, const std::vector<unsigned>& entities,
                               const std::vector<unsigned>& points);

// The table of every command, built once.
const std::vector<CadCmdDef>& cadCommandTable();
std::vector<CadCmdDef> buildCadCommandTable();
// The first row whose name or one of whose aliases equals the trimmed, upper-cased text.
const CadCmdDef* findCadCommand(const std::string& text);

// Registration of the command families, in table order.
void cadRegisterDraw(std::vector<CadCmdDef>& table);
void cadRegisterModify(std::vector<CadCmdDef>& table);
void cadRegisterDim(std::vector<CadCmdDef>& table);
// Inside the dimension rows: DIMSTYLE, and the editing commands (QDIM, DIMBREAK, ...).
void cadRegisterDimStyle(std::vector<CadCmdDef>& table);
void cadRegisterDimEdit(std::vector<CadCmdDef>& table);
void cadRegisterTolerance(std::vector<CadCmdDef>& table);
// A typed or dialog-made frame string that fits a dimension's label; false with a sentence otherwise.
bool checkToleranceFrame(const std::string& frame, std::string& clean, std::string& error);
void cadRegisterUtility(std::vector<CadCmdDef>& table);
// The inquiry rows (DIST, ID, ...), first among the utility rows.
void cadRegisterInquiry(std::vector<CadCmdDef>& table);
// The clipboard rows, after the visibility commands.
void cadRegisterClipboard(std::vector<CadCmdDef>& table);

// The numbers of an angle list as typed ("5, 7.5 x 12" gives 5, 7.5, 12): a decimal number is read wherever
// one starts, any other character is skipped; at most `limit` are kept.
std::vector<double> parseAngleList(const char* text, std::size_t limit);

// The ortho constraint of a target from a base: with an active work plane the offset's part in the plane
// keeps its length and turns to the nearest multiple of 15 degrees there; without one only the largest world
// component stays (x wins a tie with y; z must be strictly largest). A target at the base stays as it is.
glm::dvec3 constrainDirection(CadCtx& ctx, const glm::dvec3& base, const glm::dvec3& target);

// Segments a-b and c-d cross (a point on the other's line counts as its non-positive side).
bool segmentsCross2d(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c, const ScreenPoint& d);
void selectCrossing(CadConsole& console, CadCtx& ctx, const ScreenPoint& a, const ScreenPoint& b, int mode);

}  // namespace zelt
