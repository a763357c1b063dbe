// TEXT (single-line texts, one entity per typed line), MTEXT (a text in a box, typed in the editor) and
// MLEADER (a leader line with a note).
#include "cad/cmd_text.h"

#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

#include "cad/cad_console.h"
#include "cad/cad_context.h"
#include "cad/cmd_draw_shared.h"
#include "scene/geometry.h"

namespace zelt {

// Places notes in the drawing: single-line texts, boxed texts and leaders, each by a command that
// asks step by step and writes in one edit at the end of a text. The commands tell their steps
// apart by the kind or the exact wording of the pending request, so a prompt and the tests on it
// must change together. Boxed texts and leader notes are typed in the one editor held by the
// console, which is emptied on opening and closed when the text arrives or the command is
// cancelled. The settings returned here are a single static object, so a height typed in one
// command is the default in the next.
AnnotationSettings& annotationSettings()
{
    static AnnotationSettings settings;
    return settings;
}

// Assigns into the same object instead of replacing it, so references handed out earlier stay
// valid.
void resetAnnotationSettings() { annotationSettings() = AnnotationSettings{}; }

const char* hatchPatternName(int pattern)
{
    switch (pattern) {
    case 0: return "SOLID";
    case 1: return "LINES";
    case 2: return "CROSS";
    default: return "?";
    }
}

// Angle in radians of d about the normal, counted from the axis perpendicularUnit() picks for that
// normal, which need not be the drawing plane's U axis. If that axis is +x and the normal +z, d
// along +y gives pi/2. The length of d does not matter.
double textAngleOf(const glm::dvec3& normal, const glm::dvec3& d)
{
    const glm::dvec3 r = perpendicularUnit(normal);
    return std::atan2(glm::dot(glm::cross(normal, r), d), glm::dot(r, d));
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// Opens the shared text editor empty, under the given title.
void openEditor(CadCtx& ctx, const char* title)
{
    if (!ctx.console) return;
    ctx.console->editorTitle = title;
    ctx.console->editorText[0] = '\0';
    // Cleared before the editor is shown, so a state left from an earlier text is not taken for
    // this one.
    ctx.console->editorReady = false;
    ctx.console->editorOpen = true;
}

void closeEditor(CadCtx& ctx)
{
    if (ctx.console) ctx.console->editorOpen = false;
}

struct Justification {
    const char* keyword;
    unsigned char code;
};
// The order here is the order in which the keywords are offered. Middle and MC share one code, so
// they give the same result.
constexpr Justification kJustifications[] = {
    {"Left", 0}, {"Center", 1}, {"Right", 2}, {"Middle", 9}, {"TL", 12}, {"TC", 13}, {"TR", 14},
    {"ML", 8},   {"MC", 9},     {"MR", 10},   {"BL", 4},     {"BC", 5},  {"BR", 6},
};

// Point, height and angle are asked once; after that each text() call adds one entity and asks for
// the next line, until an empty line or Enter ends the command.
class TextCmd : public CadCmd {
public:
    void start(CadCtx&) override
    {
        height_ = annotationSettings().textHeight;
        ask(CadInputPoint, "Specify start point of text", {"Justify"});
    }

    void keyword(CadCtx&, const std::string& kw) override
    {
        if (kw == "Justify") {
            std::vector<std::string> keywords;
            for (const Justification& j : kJustifications) keywords.push_back(j.keyword);
            ask(CadInputKeyword, "Enter an option", std::move(keywords));
            return;
        }
        // A keyword that is not in the table falls through and leaves the request as it was.
        for (const Justification& j : kJustifications)
            if (kw == j.keyword) {
                justification_ = j.code;
                ask(CadInputPoint, "Specify the text's point");
                return;
            }
    }

    void point(CadCtx&, const glm::dvec3& p) override
    {
        insertion_ = p;
        ask(CadInputNumber, "Specify height", {}, &insertion_, false, fmtFixed(height_, 4));
    }

    void number(CadCtx&, double x) override
    {
        if (!std::isfinite(x)) return;
        if (request.prompt == "Specify height") {
            // A height too small to use keeps the current one and the command still goes on to the
            // angle. An accepted height is also stored for later commands.
            if (x > 1e-6) {
                height_ = x;
                annotationSettings().textHeight = x;
            }
            ask(CadInputNumber, "Specify rotation angle of text", {}, &insertion_, false, "0");
        } else if (request.prompt == "Specify rotation angle of text") {
            // A number at the point steps has no meaning here: the insertion point is still to come.
            rotation_ = x * kPi / 180.0;
            askText();
        }
    }

    void text(CadCtx& ctx, const std::string& t) override
    {
        if (t.empty()) {
            setDone();
            return;
        }
        const glm::dvec3 n = ctx.planeNormal();
        glm::dvec3 u, v;
        ctx.planeAxes(u, v);
        // The line's direction, turned from the plane's U axis toward V. cross(n, d) is then the
        // line's own up direction, so further lines follow the rotation.
        const glm::dvec3 d = std::cos(rotation_) * u + std::sin(rotation_) * v;
        // Each further line sits 5/3 of the height below the one before, whatever the justification.
        const glm::dvec3 anchor = insertion_ - glm::cross(n, d) * (lines_ * height_ * 5.0 / 3.0);
        // rotation_ counts from the plane's U axis while the entity's angle counts from
        // textAngleOf()'s axis, so the typed angle cannot be stored as it is.
        const double angle = textAngleOf(n, d);
        const DrawLayer layer = drawLayer(ctx);
        ctx.edit([&](draw::Drawing& dr) {
            if (!(height_ > 0)) return false;
            const std::uint32_t a = dr.createPoint(anchor, layer.name);
            if (!a) return false;
            if (dr.addText(draw::KindText, a, t, height_, angle, n, justification_, 0.0, layer.name)) return true;
            // Takes the anchor back out when no text was made, so no stray point is left in the
            // drawing.
            dr.eraseIds({a});
            return false;
        });
        ++lines_;
        askText();
    }

    void enter(CadCtx&) override { setDone(); }

private:
    glm::dvec3 insertion_{0.0};
    unsigned char justification_ = 0;
    double height_ = 0.25;
    double rotation_ = 0.0;
    // Counts the lines entered before the current one, so the first sits on the insertion point.
    // At height 0.3 the third line has the value 2 and sits 2 * 0.3 * 5 / 3 = 1.0 lower.
    int lines_ = 0;

    void askText() { ask(CadInputText, "Enter text (an empty line ends)", {}, nullptr, true); }
};

class MTextCmd : public CadCmd {
public:
    void start(CadCtx&) override
    {
        height_ = annotationSettings().textHeight;
        ask(CadInputPoint, "Specify first corner");
    }

    void point(CadCtx& ctx, const glm::dvec3& p) override
    {
        if (request.prompt == "Specify first corner") {
            corner_ = p;
            askOpposite();
            return;
        }
        // A click while the editor is open must not change the box.
        if (request.kind != CadInputPoint) return;
        glm::dvec3 u, v;
        ctx.planeAxes(u, v);
        // Signed extents of the box along the plane's axes. From corner (5,5) to (2,1) they are -3
        // and -4, which gives width 3 and the anchor (2,5). The box's height only helps to place
        // the anchor and is not kept.
        const double a = glm::dot(u, p - corner_), b = glm::dot(v, p - corner_);
        width_ = std::fabs(a);
        // The anchor is the box's top-left corner seen in the plane (U to the right, V up).
        corner_ = corner_ + std::min(a, 0.0) * u + std::max(b, 0.0) * v;
        askText(ctx);
    }

    // Height comes back to the opposite corner, while Width skips it; the first corner then stays
    // the anchor, and the text hangs from it as from a top-left corner.
    void keyword(CadCtx&, const std::string& kw) override
    {
        if (kw == "Height")
            ask(CadInputNumber, "Specify height", {}, &corner_, false, fmtFixed(height_, 4));
        else if (kw == "Width")
            ask(CadInputNumber, "Specify width", {}, &corner_);
    }

    void number(CadCtx& ctx, double x) override
    {
        if (!std::isfinite(x) || request.kind == CadInputText || request.prompt == "Specify first corner") return;
        if (request.prompt == "Specify height") {
            if (x > 1e-6) {
                height_ = x;
                annotationSettings().textHeight = x;
            }
            askOpposite();
            return;
        }
        // Reached from the width prompt, and also by a number typed at the opposite corner, which
        // is therefore read as a width. Zero or less is stored as 0, the value single-line texts
        // pass.
        width_ = x > 0 ? x : 0.0;
        askText(ctx);
    }

    void text(CadCtx& ctx, const std::string& t) override
    {
        closeEditor(ctx);
        // An empty text adds nothing, but the command still ends.
        if (!t.empty()) {
            const glm::dvec3 n = ctx.planeNormal();
            glm::dvec3 u, v;
            ctx.planeAxes(u, v);
            const double angle = textAngleOf(n, u);
            const DrawLayer layer = drawLayer(ctx);
            ctx.edit([&](draw::Drawing& dr) {
                if (!(height_ > 0)) return false;
                const std::uint32_t a = dr.createPoint(corner_, layer.name);
                if (!a) return false;
                // The code 12 is TL in the justification table, which matches the top-left anchor
                // worked out in point().
                if (dr.addText(draw::KindMText, a, t, height_, angle, n, 12, width_, layer.name)) return true;
                dr.eraseIds({a});
                return false;
            });
        }
        setDone();
    }

    void cancel(CadCtx& ctx) override { closeEditor(ctx); }

    void preview(CadCtx& ctx, const glm::dvec3* cursor, CadPreview& out) override
    {
        if (!cursor || request.prompt != "Specify opposite corner") return;
        glm::dvec3 u, v;
        ctx.planeAxes(u, v);
        const glm::dvec3 f = corner_;
        const double a = glm::dot(u, *cursor - f), b = glm::dot(v, *cursor - f);
        // Corners in order round the box, so joining each to the next, with the last back to the
        // first, draws its outline.
        const glm::dvec3 c[4] = {f, f + a * u, f + a * u + b * v, f + b * v};
        for (int i = 0; i < 4; ++i) out.segments.emplace_back(c[i], c[(i + 1) % 4]);
    }

private:
    glm::dvec3 corner_{0.0};
    double height_ = 0.25;
    double width_ = 0.0;

    void askOpposite() { ask(CadInputPoint, "Specify opposite corner", {"Height", "Width"}, &corner_); }
    void askText(CadCtx& ctx)
    {
        openEditor(ctx, "MText");
        ask(CadInputText, "Type the text in the editor (OK puts it in)", {}, nullptr, true);
    }
};

// Collects the arrowhead, the landing and any further points, then Enter opens the editor and its
// text completes the leader. The drawing is not changed before that.
class LeaderCmd : public CadCmd {
public:
    void start(CadCtx&) override { ask(CadInputPoint, "Specify leader arrowhead location"); }

    void point(CadCtx&, const glm::dvec3& p) override
    {
        if (request.kind != CadInputPoint) return;
        points_.push_back(p);
        if (points_.size() == 1)
            ask(CadInputPoint, "Specify leader landing location", {}, &points_.back());
        else
            ask(CadInputPoint, "Specify next point (Enter: the note)", {}, &points_.back(), true);
    }

    void enter(CadCtx& ctx) override
    {
        if (request.kind == CadInputText) return;  // the note comes from the editor
        // A leader needs two points, so Enter before the landing ends the command with nothing
        // made.
        if (points_.size() < 2) {
            setDone();
            return;
        }
        openEditor(ctx, "Leader note");
        ask(CadInputText, "Type the note in the editor (OK puts it in)", {}, nullptr, true);
    }

    void text(CadCtx& ctx, const std::string& t) override
    {
        if (request.kind != CadInputText) return;
        closeEditor(ctx);
        const glm::dvec3 n = ctx.planeNormal();
        glm::dvec3 u, v;
        ctx.planeAxes(u, v);
        const double angle = textAngleOf(n, u);
        const double height = annotationSettings().textHeight;
        const DrawLayer layer = drawLayer(ctx);
        ctx.edit([&](draw::Drawing& dr) {
            if (points_.size() < 2 || !(height > 0)) return false;
            // Read before any point is made, so that ids from here on mark the points this edit
            // created.
            const std::uint32_t firstNew = dr.nextId;
            std::vector<std::uint32_t> ids;
            for (std::size_t i = 0; i < points_.size(); ++i) {
                // Only the arrowhead may join a point already there within the weld tolerance; the
                // others are made new, even when they fall on an existing point.
                const std::uint32_t id = i == 0 ? dr.weldPoint(points_[i], kDrawWeldTolerance, layer.name)
                                                : dr.createPoint(points_[i], layer.name);
                if (!id) return false;
                ids.push_back(id);
            }
            const std::uint32_t id = dr.addLeader(ids, t, height, n, layer.name);
            if (!id) {
                // Only the points made here go again; a welded arrowhead point stays as it was.
                std::vector<std::uint32_t> made;
                for (std::uint32_t p : ids)
                    if (p >= firstNew) made.push_back(p);
                dr.eraseIds(made);
                return false;
            }
            // The angle is set afterwards because addLeader() does not take one. It lines the note
            // up with the plane's U axis.
            if (draw::Entity* e = dr.findEntity(id)) e->ta = angle;
            return true;
        });
        setDone();
    }

    void cancel(CadCtx& ctx) override { closeEditor(ctx); }

    void preview(CadCtx&, const glm::dvec3* cursor, CadPreview& out) override
    {
        for (std::size_t i = 1; i < points_.size(); ++i) out.segments.emplace_back(points_[i - 1], points_[i]);
        // The line to the cursor is drawn only while points are asked for; once the editor is
        // open, just the fixed part shows.
        if (cursor && !points_.empty() && request.kind == CadInputPoint)
            out.segments.emplace_back(points_.back(), *cursor);
    }

private:
    std::vector<glm::dvec3> points_;
};

}  // namespace

std::unique_ptr<CadCmd> makeTextCmd() { return std::make_unique<TextCmd>(); }
std::unique_ptr<CadCmd> makeMTextCmd() { return std::make_unique<MTextCmd>(); }
std::unique_ptr<CadCmd> makeLeaderCmd() { return std::make_unique<LeaderCmd>(); }

// Appends to the caller's table and leaves the entries already in it alone. The text and leader
// factories build a new object per call, so points and line counts do not carry over from one run
// to the next, only the shared settings do.
void cadRegisterAnnotationCommands(std::vector<CadCmdDef>& table)
{
    table.push_back({"TEXT", "DT DTEXT", "single-line text", [] { return makeTextCmd(); }});
    table.push_back({"MTEXT", "T MT", "multi-line text in a box", [] { return makeMTextCmd(); }});
    table.push_back({"MLEADER", "MLD LEADER LE", "a leader with a note", [] { return makeLeaderCmd(); }});
    table.push_back({"HATCH", "H BH BHATCH", "hatch an area by a point inside it", [] { return makeHatchCmd(); }});
}

}  // namespace zelt
