#pragma once
// Section cards: a full-width collapsing header and a child window holding the section's rows.
//
//     if (ui::beginCard("Point size", ui::paletteColour(ui::Palette::Teal))) {
//         ui::propDragFloat("Size", &size, 0.1f, 1, 20, "%.1f");
//         ui::endCard();   // only when beginCard returned true
//     }
//
// Every card's open state is kept under a 64-bit key made from the panel window's name and the card id, so the
// same section in two panels has two states. Layouts and projects carry the states as the card states text.
#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zelt::ui {

struct CardRecord {
    std::string title;  // the visible title (before "##")
    std::uint64_t key = 0;
    ImGuiID headerItem = 0;
};

// FNV-1a with the program's own start value over "window name", 0x1F, "card id".
std::uint64_t cardKey(const char* windowName, const char* cardId);
std::uint64_t cardIdHash(const char* cardId);

// Returns true when the body is drawn; then draw the rows and call endCard.
bool beginCard(const char* title, ImVec4 colour, bool openByDefault = false, const char* id = nullptr);
void endCard();
// The header alone; key and animation fraction (-1 when not animating) come back through the pointers.
bool beginCardHeader(const char* title, ImVec4 colour, bool openByDefault, const char* id, std::uint64_t* keyOut,
                     float* fractionOut, bool studio);

std::string cardStatesString();
void parseCardStates(const std::string& text);
void restoreCardStates(const std::string& text);
void openCard(std::uint64_t key);
void setForceCardsOpen(bool on);
bool cardsAnimating();
std::uint64_t cardKeyOfItem(ImGuiID item);
const std::vector<CardRecord>& cardStack();

void setPanelAutoCollapse(const std::string& panel, bool on);
bool panelAutoCollapse(const std::string& panel);
const std::vector<std::string> autoCollapsePanels();  // sorted by byte order
void clearAutoCollapseForRead();                      // the imgui.ini section starts afresh

// Milliseconds a card takes to open or close; 0 switches animation off. Always within 0..1000.
float sectionAnimMs();
void setSectionAnimMs(float ms);

// Width kept free at the right of each row for a help marker: inside a card, 0 outside.
float helpMarkerRoom();

// Forgets every card (tests and a new UI context).
void resetCards();

}  // namespace zelt::ui
