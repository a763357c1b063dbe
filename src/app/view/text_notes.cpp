// The drawing's text notes over the 3D view image.
#include "app/view/text_notes.h"

#include <cmath>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include <glm/geometric.hpp>
#include <imgui.h>

#include "app/app.h"
#include "app/view/maths.h"
#include "render/section_slab.h"

namespace zelt {

// Returns the first listed size whose capitals are at least as tall as asked. With a share of 0.7,
// capitals of 10 pixels need a size of about 14.3 or more. Taller requests than the list can meet
// get its last entry.
float noteFontSize(float capitalPixels, float capitalShare)
{
    for (float size : kNoteFontSizes)
        if (size * capitalShare >= capitalPixels) return size;
    return kNoteFontSizes.back();
}

NoteOnScreen placeNote(const draw::TextLayout& layout,
                       const std::function<bool(const glm::dvec3&, glm::vec2&)>& project)
{
    NoteOnScreen out;
    const double h = layout.height;
    // The note's height on screen at its first line decides between characters and a line.
    if (!layout.lines.empty()) {
        glm::vec2 base, top;
        const glm::dvec3& o = layout.lines.front().origin;
        // If either end fails to project, asLine keeps its default and the lines below are still
        // tried one by one.
        if (project(o, base) && project(o + h * layout.yAxis, top))
            out.asLine = glm::length(top - base) < kNoteLinePixels;
    }
    for (const draw::TextLine& line : layout.lines) {
        if (out.asLine) {
            glm::vec2 a, b;
            // A text line with an end that does not project is left out whole.
            if (project(line.origin, a) && project(line.origin + line.width * layout.xAxis, b)) out.lines.push_back({a, b});
            continue;
        }
        for (std::size_t i = 0; i < line.text.size(); ++i) {
            const char c = line.text[i];
            if (c == ' ') continue;
            // The offset is the width of everything before the character, measured afresh each
            // time. Skipped spaces are still part of it: in "A B" the B starts after the width of
            // "A ".
            const glm::dvec3 at = line.origin + draw::textWidth(line.text.substr(0, i), h) * layout.xAxis;
            NoteGlyph g;
            glm::vec2 top;
            if (!project(at, g.baseline) || !project(at + h * layout.yAxis, top)) continue;
            g.character = c;
            // Measured per character, so a note running away from the eye gets smaller letters
            // towards its far end.
            g.capitalPixels = glm::length(top - g.baseline);
            out.glyphs.push_back(g);
        }
    }
    return out;
}

void drawTextNotesInView(App& app, ImDrawList* list, const ImVec2& imageMin)
{
    AppCadView& view = app.commands.cadView;
    if (!view.hasCamera()) return;
    struct LayerLook {
        bool visible;
        ImU32 colour;
    };
    std::unordered_map<std::string, LayerLook> layers;
    // The layers are copied into a map by name before the drawing is locked, so each entity needs
    // just one lookup.
    for (const LayerInfo& l : app.shared.copyLayers()) layers[l.name] = {l.visible, IM_COL32(l.r, l.g, l.b, 255)};
    const std::vector<ClipSlab> slabs = app.view.clipPlanes(app.shared, app.current.get());
    struct Note {
        draw::TextLayout layout;
        ImU32 colour;
    };
    std::vector<Note> notes;
    {
        // Same lock order as in ViewShell::frameSelection. The layouts and colours are collected
        // under the locks; projecting and drawing run after they are released.
        std::lock_guard edit(app.shared.editMutex);
        std::lock_guard state(app.shared.stateMutex);
        const draw::Drawing& d = app.shared.drawing;
        const std::vector<std::uint32_t> selectedIds = app.shared.selectedEntityIds();
        const std::unordered_set<std::uint32_t> selected(selectedIds.begin(), selectedIds.end());
        for (const draw::Entity& e : d.entities) {
            if (e.k != draw::KindText && e.k != draw::KindMText && e.k != draw::KindLeader) continue;
            if (e.tx.empty() || !d.isEntityShown(e)) continue;
            const auto layer = layers.find(e.li);
            // An entity whose layer name is not in the map is not hidden by this test.
            if (layer != layers.end() && !layer->second.visible) continue;
            Note note;
            if (!draw::textLayout(d, e, note.layout)) continue;
            // Inside the section: the note's anchor lies in one of the view's clip slabs.
            const draw::DrawPoint* anchor = d.findPoint(e.k == draw::KindLeader ? e.pts.back() : e.pts.front());
            // Leaders are judged by their last point, other notes by their first. With a section
            // active a note whose anchor cannot be found is hidden; without slabs the anchor is
            // not needed.
            if (!slabs.empty() && (!anchor || !pointInSlabs(slabs, worldToRender(app.view.frame, app.current.get(), anchor->p))))
                continue;
            // Selection beats the layer's colour, which beats the entity's own. The own colour
            // also serves when the layer is unknown.
            if (selected.count(e.id)) note.colour = IM_COL32(0, 230, 255, 255);
            else if ((e.f & draw::kEntityColourByLayer) && layer != layers.end()) note.colour = layer->second.colour;
            else note.colour = IM_COL32(e.rgba[0], e.rgba[1], e.rgba[2], 255);
            notes.push_back(std::move(note));
        }
    }
    if (notes.empty()) return;
    ImFont* font = ImGui::GetFont();
    const ImFontGlyph* capital = font->FindGlyph('H');
    // The share of the font size a capital fills: an H 14 pixels high in a font of size 20 gives
    // 0.7. The same value stands in when the font has no usable H or size.
    const float capitalShare = capital && font->FontSize > 0 ? (capital->Y1 - capital->Y0) / font->FontSize : 0.7f;
    const auto project = [&](const glm::dvec3& world, glm::vec2& screen) {
        ImVec2 at;
        if (!view.worldToScreen(world, at)) return false;
        // The camera's screen position is relative to the image, while the draw list wants window
        // coordinates, hence the added image corner.
        screen = glm::vec2(imageMin.x + at.x, imageMin.y + at.y);
        return true;
    };
    for (const Note& note : notes) {
        const NoteOnScreen placed = placeNote(note.layout, project);
        for (const auto& line : placed.lines)
            list->AddLine(ImVec2(line[0].x, line[0].y), ImVec2(line[1].x, line[1].y), note.colour, 1.0f);
        for (const NoteGlyph& g : placed.glyphs) {
            const float size = noteFontSize(g.capitalPixels, capitalShare);
            // The character's box starts one ascent above its baseline.
            const ImVec2 at(g.baseline.x, g.baseline.y - font->Ascent * size / font->FontSize);
            // A single char has no terminator, so the end pointer is what stops the text after one
            // character.
            list->AddText(font, size, at, note.colour, &g.character, &g.character + 1);
        }
    }
}

}  // namespace zelt
