// The drawing's text notes over the 3D view image.
#include "app/view/overlays/text_notes.h"

#include <cmath>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <glm/geometric.hpp>
#include <imgui.h>
#include <imgui_internal.h>
#include <algorithm>

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/drafting/command_host.h"
#include "app/view/shell.h"
#include "scene/vr_shared.h"
#include "app/gpu/gpu_context.h"
#include "ui/imgui_glue/screen_point.h"
#include "ui/sized_font_atlas.h"
#include "ui/ui_fonts.h"
#include "app/common/view_maths.h"
#include "render/section_slab.h"

namespace zelt {

float noteFontSize(float capitalPixels, float capitalShare)
{
    // The sizes must stay in ascending order for the first match to be the smallest. With a share
    // of 0.7, capitals of 12 pixels pass over 10 and 14 (7 and 9.8 high) and take 20, so glyphs
    // are mostly shrunk rather than enlarged.
    for (float size : kNoteFontSizes)
        if (size * capitalShare >= capitalPixels) return size;
    return kNoteFontSizes.back();
}

NoteOnScreen placeNote(const draw::TextLayout& layout,
                       const std::function<bool(const glm::dvec3&, glm::vec2&)>& project)
{
    // Decides once for the whole note, from its first line; drawTextNotesInView makes the same
    // choice for each line by itself. If the first line can't be projected, `asLine` stays false
    // and the characters are still tried one by one.
    NoteOnScreen out;
    const double h = layout.height;
    // The note's height on screen at its first line decides between characters and a line.
    if (!layout.lines.empty()) {
        glm::vec2 base, top;
        const glm::dvec3& o = layout.lines.front().origin;
        if (project(o, base) && project(o + h * layout.yAxis, top))
            out.asLine = glm::length(top - base) < kNoteLinePixels;
    }
    for (const draw::TextLine& line : layout.lines) {
        if (out.asLine) {
            glm::vec2 a, b;
            if (project(line.origin, a) && project(line.origin + line.width * layout.xAxis, b)) out.lines.push_back({a, b});
            continue;
        }
        for (std::size_t i = 0; i < line.text.size(); ++i) {
            const char c = line.text[i];
            if (c == ' ') continue;
            // Measured from the start of the line each time, so skipped blanks and characters
            // still take up their width.
            const glm::dvec3 at = line.origin + draw::textWidth(line.text.substr(0, i), h) * layout.xAxis;
            NoteGlyph g;
            glm::vec2 top;
            if (!project(at, g.baseline) || !project(at + h * layout.yAxis, top)) continue;
            g.character = c;
            // Taken at the character's own place, since perspective makes the far end of a line
            // smaller than the near one.
            g.capitalPixels = glm::length(top - g.baseline);
            out.glyphs.push_back(g);
        }
    }
    return out;
}

namespace {

// Calls `visit` with each UTF-8 character of the text that the font has a glyph for.
template <class Visit>
void forEachGlyph(const ImFont& font, const std::string& text, Visit visit)
{
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        unsigned int c = 0;
        const int used = ImTextCharFromUtf8(&c, at, end);
        // Stops when nothing was consumed, as the loop would otherwise never advance.
        if (used <= 0) break;
        at += used;
        // ImWchar is 16 bits wide by default, and the cast below would turn 0x1F600 into 0xF600,
        // another character.
        if (c > 0xffff) continue;
        if (const ImFontGlyph* g = font.FindGlyphNoFallback(ImWchar(c))) visit(*g);
    }
}

// The capital height of a font, in its pixels; `fallback` when it has no "H" with a height.
float capitalHeight(const ImFont& font, float fallback)
{
    // Glyph coordinates grow downward, so the bottom Y1 is the larger one.
    const ImFontGlyph* g = font.FindGlyphNoFallback(ImWchar('H'));
    return g && g->Y1 - g->Y0 > 0.0f ? g->Y1 - g->Y0 : fallback;
}

// The note atlas's font at that size when it holds one, else the current font (drawn scaled).
ImFont* fontBakedAt(const ImFontAtlas* notes, float size)
{
    // Comparing floats exactly works here because the sizes asked for are entries of
    // kNoteFontSizes, the list the atlas is requested with.
    if (notes)
        for (ImFont* f : notes->Fonts)
            if (f->FontSize == size) return f;
    return ImGui::GetFont();
}

// The note sizes' own atlas, baked and uploaded the first time a note is drawn; null without the UI face or a GPU.
const ImFontAtlas* noteAtlas(App& app)
{
    return app.gpu.noteFonts.atlas(
        ui::defaultUiFontFiles(), kNoteFontSizes,
        [&app](const unsigned char* rgba, int width, int height, ui::UiImage& out, std::string& error) {
            // A failed upload is reported through `error`; callers of noteAtlas accept null, and
            // fontBakedAt then falls back on the current font.
            if (!app.gpu.uiRendererReady()) {
                error = "no UI renderer";
                return false;
            }
            return app.gpu.createUiImage(rgba, width, height, out, error);
        });
}

}  // namespace

std::vector<NoteGlyphQuad> noteLineQuads(const draw::TextLayout& layout, const draw::TextLine& line, const ImFont& font,
                                         float capitalPixels,
                                         const std::function<bool(const glm::dvec3&, glm::vec2&)>& project)
{
    std::vector<NoteGlyphQuad> quads;
    // The first pass sums the advances, as the scale along the line must be known before a glyph
    // is placed. Both passes go through forEachGlyph and so skip the same characters.
    double advance = 0.0;
    forEachGlyph(font, line.text, [&](const ImFontGlyph& g) { advance += g.AdvanceX; });
    // Written as negations so that a NaN is refused along with zero and negative values; both
    // numbers are divisors below.
    if (!(advance > 0.0) || !(capitalPixels > 0.0f)) return quads;
    const double up = layout.height / capitalPixels;  // metres per font pixel upward
    // For a height of 2.5 and capitals of 20 pixels `up` is 0.125, which allows 0.075 to 0.2 along
    // the line. A width of 10 over an advance of 100 gives 0.1 and fills the line exactly; a width
    // of 30 asks for 0.3, is held to 0.2 and ends at 20.
    const double along = std::clamp(line.width / advance, 0.6 * up, 1.6 * up);
    const double ascent = font.Ascent;
    double pen = 0.0;
    forEachGlyph(font, line.text, [&](const ImFontGlyph& g) {
        // The corners run top left, top right, bottom right, bottom left, and the atlas corners
        // below must keep that order.
        const double x[4] = {pen + g.X0, pen + g.X1, pen + g.X1, pen + g.X0};
        const double y[4] = {g.Y0, g.Y0, g.Y1, g.Y1};
        // Moves on before the returns below, so a blank or a dropped glyph still leaves its gap.
        pen += g.AdvanceX;
        if (!g.Visible) return;
        NoteGlyphQuad q;
        for (int i = 0; i < 4; ++i) {
            // Font y counts down from the top of the line; ascent minus y is the height above the
            // baseline, where the line's origin lies.
            const glm::dvec3 w = line.origin + layout.xAxis * (x[i] * along) + layout.yAxis * ((ascent - y[i]) * up);
            // Returns from the lambda only, which drops this glyph and goes on with the next.
            if (!project(w, q.corners[i])) return;
        }
        q.uv = {glm::vec2(g.U0, g.V0), glm::vec2(g.U1, g.V0), glm::vec2(g.U1, g.V1), glm::vec2(g.U0, g.V1)};
        quads.push_back(q);
    });
    return quads;
}

void drawTextNotesInView(App& app, ImDrawList* list, const ImVec2& imageMin)
{
    AppCadView& view = app.commands.cadView;
    if (!view.hasCamera()) return;
    struct LayerLook {
        bool visible;
        ImU32 colour;
    };
    // Layers are looked up by name, and the last one wins if a name occurs twice.
    std::unordered_map<std::string, LayerLook> layers;
    for (const LayerInfo& l : app.shared.copyLayers()) layers[l.name] = {l.visible, IM_COL32(l.r, l.g, l.b, 255)};
    const std::vector<ClipSlab> slabs = app.view.clipPlanes(app.shared, app.cloudList.current.get());
    struct Note {
        draw::TextLayout layout;
        ImU32 colour;
    };
    std::vector<Note> notes;
    {
        // Both mutexes are held while the drawing is read, edit before state; code taking them in
        // the opposite order could deadlock with this. Layouts and colours are copied into
        // `notes`, so projecting and drawing run after the release.
        std::lock_guard edit(app.shared.editMutex);
        std::lock_guard state(app.shared.stateMutex);
        const draw::Drawing& d = app.shared.drawing;
        const std::vector<std::uint32_t> selectedIds = app.shared.selectedEntityIds();
        const std::unordered_set<std::uint32_t> selected(selectedIds.begin(), selectedIds.end());
        for (std::uint32_t i : app.shared.noteEntityIndices()) {
            // Guards the access below against an index beyond the entity list.
            if (i >= d.entities.size()) continue;
            const draw::Entity& e = d.entities[i];
            if (e.k != draw::KindText && e.k != draw::KindMText && e.k != draw::KindLeader) continue;
            if (e.tx.empty() || !d.isEntityShown(e)) continue;
            const auto layer = layers.find(e.li);
            // A name missing from the map doesn't hide the note; its own colour is then used
            // unless it is selected.
            if (layer != layers.end() && !layer->second.visible) continue;
            Note note;
            if (!draw::textLayout(d, e, note.layout)) continue;
            // The section test below reads the first line and needs one to exist.
            if (note.layout.lines.empty()) continue;
            // Inside the section: the start of the note's first line lies in one of the view's clip slabs.
            if (!slabs.empty() &&
                !pointInSlabs(slabs, worldToRender(app.view.frame, app.cloudList.current.get(), note.layout.lines.front().origin)))
                continue;
            if (selected.count(e.id)) note.colour = IM_COL32(0, 230, 255, 255);
            else if ((e.f & draw::kEntityColourByLayer) && layer != layers.end()) note.colour = (layer->second.colour & ~IM_COL32_A_MASK) | (ImU32(e.rgba[3]) << IM_COL32_A_SHIFT);
            else note.colour = IM_COL32(e.rgba[0], e.rgba[1], e.rgba[2], e.rgba[3]);
            notes.push_back(std::move(note));
        }
    }
    if (notes.empty() || !ImGui::GetCurrentContext() || !ImGui::GetFont()) return;
    const ImFontAtlas* atlas = noteAtlas(app);
    constexpr float kShareSize = 28.0f;
    const ImFont& shareFont = *fontBakedAt(atlas, kShareSize);
    // The share of capitals in the font size is measured at one size and applied to all of them;
    // 0.7 stands in when the font has no usable "H".
    const float share = capitalHeight(shareFont, 0.0f) > 0.0f ? capitalHeight(shareFont, 0.0f) / shareFont.FontSize
                                                               : 0.7f;
    // worldToImVec2 gives pixels relative to the view image, and the draw list wants screen
    // positions, hence the image's corner is added.
    const auto project = [&](const glm::dvec3& world, glm::vec2& screen) {
        ImVec2 at;
        if (!worldToImVec2(view, world, at)) return false;
        screen = glm::vec2(imageMin.x + at.x, imageMin.y + at.y);
        return true;
    };
    list->PushTextureID(ImGui::GetFont()->ContainerAtlas->TexID);
    for (const Note& note : notes) {
        for (const draw::TextLine& line : note.layout.lines) {
            if (line.text.empty()) continue;
            glm::vec2 base, top;
            // A line whose start can't be projected is left out whole, even if its far end could
            // be.
            if (!project(line.origin, base) || !project(line.origin + note.layout.height * note.layout.yAxis, top))
                continue;
            const float onScreen = glm::length(top - base);
            if (onScreen < kNoteLinePixels) {
                glm::vec2 end;
                if (project(line.origin + line.width * note.layout.xAxis, end))
                    list->AddLine(ImVec2(base.x, base.y), ImVec2(end.x, end.y),
                                  (note.colour & ~IM_COL32_A_MASK) | (ImU32(0x60) << IM_COL32_A_SHIFT), 1.0f);
                continue;
            }
            const float size = noteFontSize(onScreen, share);
            const ImFont& font = *fontBakedAt(atlas, size);
            // A font not baked at that size is drawn scaled: its capitals stand for the size's.
            const float capital = capitalHeight(font, font.FontSize * share);
            const std::vector<NoteGlyphQuad> quads = noteLineQuads(note.layout, line, font, capital, project);
            // Skipped before the texture is pushed, which keeps the push and pop below paired.
            if (quads.empty()) continue;
            // The glyphs sample their own atlas; the lines above keep the UI atlas's white pixel.
            list->PushTextureID(font.ContainerAtlas->TexID);
            for (const NoteGlyphQuad& q : quads) {
                // Six indices and four vertices are one quad; PrimQuadUV writes into this space
                // without reserving any itself.
                list->PrimReserve(6, 4);
                list->PrimQuadUV(ImVec2(q.corners[0].x, q.corners[0].y), ImVec2(q.corners[1].x, q.corners[1].y),
                                 ImVec2(q.corners[2].x, q.corners[2].y), ImVec2(q.corners[3].x, q.corners[3].y),
                                 ImVec2(q.uv[0].x, q.uv[0].y), ImVec2(q.uv[1].x, q.uv[1].y),
                                 ImVec2(q.uv[2].x, q.uv[2].y), ImVec2(q.uv[3].x, q.uv[3].y), note.colour);
            }
            list->PopTextureID();
        }
    }
    // Matches the push before the loop; the paths that skip a line use `continue`, so this is
    // reached each time.
    list->PopTextureID();
}

}  // namespace zelt
