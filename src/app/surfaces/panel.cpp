// The Surfaces panel: its seven cards, always in the same order, each with its accent.
#include "app/surfaces/part.h"

#include <imgui.h>

#include "app/app.h"
#include "ui/section_cards.h"

namespace zelt {

// The settings mirror is synchronised on both sides of the cards: first so they draw with changes
// made elsewhere, then so edits made in them are published in the same frame.
void SurfacesPanel::drawSurfaces()
{
    syncSettingsMirror();
    struct Card {
        const char* title;
        ImVec4 accent;
        void (SurfacesPanel::*draw)();
    };
    // Built once and free of any panel instance: the entries are member pointers, called on `this`
    // below. Table order is display order.
    static const Card kCards[] = {
        {"Resample", ImVec4(0.88f, 0.53f, 0.18f, 1), &SurfacesPanel::drawResampleCard},
        {"Create", ImVec4(0.16f, 0.62f, 0.78f, 1), &SurfacesPanel::drawCreateCard},
        {"Sculpt", ImVec4(0.13f, 0.66f, 0.60f, 1), &SurfacesPanel::drawSculptCard},
        {"Export", ImVec4(0.30f, 0.52f, 0.90f, 1), &SurfacesPanel::drawExportCard},
        {"Contours", ImVec4(0.80f, 0.66f, 0.22f, 1), &SurfacesPanel::drawContoursCard},
        {"Sections / profiles", ImVec4(0.42f, 0.48f, 0.58f, 1), &SurfacesPanel::drawSectionsCard},
        {"Quantities", ImVec4(0.27f, 0.66f, 0.35f, 1), &SurfacesPanel::drawQuantitiesCard},
    };
    for (const Card& card : kCards) {
        // A card that does not open skips both its content and endCard.
        if (!ui::beginCard(card.title, card.accent, true)) continue;
        (this->*card.draw)();
        ui::endCard();
    }
    syncSettingsMirror();
}

}  // namespace zelt
