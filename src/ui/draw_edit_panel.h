#pragma once
// Draw / Edit's workbench cards: "Modify" (undo, redo, clear all), the snap rows of "Draw and Snap" (below the
// tool choice), "Selection ops" and "Points". The cards show what the program tells them (the facts) and call
// what it binds (the hooks); a button whose hook is not bound is drawn disabled.
#include "core/length_text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zelt::ui {

inline constexpr int kSnapTargetRows = 16;
using SnapRowFlags = std::array<bool, kSnapTargetRows>;

// The snap switches the rows edit: the flags in table order, the set saved while suspended, the suspension.
struct SnapRowsState {
    SnapRowFlags& on;
    SnapRowFlags& saved;
    bool& suspended;
};
// "Select all##snaps": every target on and the suspension ended. "Clear all##snaps": every target off, the
// suspension left as it is.
void selectAllSnaps(SnapRowsState s);
void clearAllSnaps(SnapRowsState s);

// "Delete the whole drawing (%zu line piece%s) and %zu face%s?"
std::string clearAllQuestion(std::size_t linePieces, std::size_t faces);
// "Selected: 1 object, 2 lines, 1 curve" or "Nothing selected".
std::string selectionSummary(int objects, int lines, int curves, int points);
// The parts of "Divide into" (2..10000) and the step of "Every (m)" (at least 0.001; "Every (ft)" in feet).
int clampDivideCount(int count);
float clampMeasureStep(float step);
// The spacing "Grid spacing" shows: the work plane's while the lock is on, the snap grid's own otherwise.
float shownGridSpacing(bool locked, float workPlaneSpacing, float snapSpacing);

struct DrawEditFacts {
    std::size_t undoCount = 0, redoCount = 0;
    std::size_t linePieces = 0, faces = 0;  // what "Clear all" would delete
    bool acadFKeys = true;                  // the CAD-style function keys: F3 switches the snaps
    float workPlaneGridSpacing = 1.0f;
    LengthText lengths;                     // the project's unit of the spacing, tolerance and step fields
    // The selection, counted each frame the card is open.
    int objects = 0, lines = 0, curves = 0, points = 0;
    std::size_t selectedLineIndices = 0;
    bool pointIdsSelected = false;            // Points (not grips) are among the selection
    bool selectionIsOneWholeObject = false;   // exactly one whole object, no faces or surfaces
    bool objectMaterialSelected = false;      // a line, point, face or surface for "Create object..."
    std::uint32_t singleObject = 0, editingObject = 0;
    bool moveActive = false;
    int moveKind = 1;                         // 1 move, 0 copy
    bool trimActive = false;
    int shapeMode = 0;                        // 0 none, 1 box, 2 polygon
    bool shapeDragging = false;
};

struct DrawEditSettings {
    bool lockGridToWorkPlane = true;
    float snapGridSpacing = 0.1f;  // m
    float weldTolerance = 0.05f;   // m
    int divideCount = 4;
    float measureStep = 1.0f;      // m
    bool showPointNames = true;
    int pointListColumns = 0;
    bool objectGizmo = true;
    bool otrackOn = false;
    float lineTypeScale = 1.0f;
    // The drawing's naming of new Points.
    std::string pointPrefix = "P";
    int pointNext = 1;
    std::string pointCode;
};

struct DrawEditHooks {
    std::function<void()> undo, redo, clearAll;
    std::function<void()> toggleObjectSnaps, otrackChanged;
    std::function<void()> snapGridChanged;  // `snapGridSpacing` was edited (unlocked only)
    std::function<void()> selectAll, clearSelection, showProperties;
    std::function<void(int)> setShapeMode;  // 0 none, 1 box, 2 polygon; the shape's progress restarts
    std::function<void()> deleteSelection;
    std::function<void(int)> toggleMoveCopy;  // 1 move, 0 copy
    std::function<void()> createObject, editObject, leaveObjectEdit, explodeObjects, insertFromLibrary, saveToLibrary;
    std::function<void()> lineTypeScaleChanged;
    std::function<void()> joinLines, explodePolyline;
    std::function<void(int)> divide;
    std::function<void(float)> measure;
    std::function<void()> selectSameLayer, selectSameKind, selectConnected;
    std::function<void()> trimStart, trimCancel, extend, weldEnds;
    std::function<void()> moveToActiveLayer;
    std::function<void()> pointNamingChanged;  // prefix, next number or code was edited
    std::function<void()> importPoints, exportPoints;
};

void drawModifyCard(const DrawEditFacts& facts, const DrawEditHooks& hooks);
// Rows 3 to 9 of "Draw and Snap": the snap targets, their switches and the snap grid.
void drawSnapRows(SnapRowsState snaps, const DrawEditFacts& facts, DrawEditSettings& settings,
                  const DrawEditHooks& hooks);
void drawSelectionOpsCard(const DrawEditFacts& facts, DrawEditSettings& settings, const DrawEditHooks& hooks);
void drawPointsCard(DrawEditSettings& settings, const DrawEditHooks& hooks);

}  // namespace zelt::ui
