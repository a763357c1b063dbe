#pragma once
// The "Decode ASCII point cloud" dialog's state and the rules behind its controls: the sample of the text
// cloud under review, the decoder settings being edited, the separator choice, the column presets and the
// status line. The window itself is drawn by CloudList::drawTextCloudImport. UI thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "cloud/formats/ascii_layout.h"

namespace zelt {

struct TextCloudImport {
    bool open = false;  // requested or open; also the modal's close box
    std::string path;   // the text cloud under review (UTF-8)
    ascii::TextSample sample;
    ascii::DecoderSettings settings;
    int separatorChoice = 0;  // 0 "Space / tab", 1 "Tab", 2 "Comma", 3 "Semicolon", 4 "Other"
    char customSeparator[8] = {};
    std::string problem;       // the last problem text of the settings check
    std::string confirmedPath; // loaded once without the dialog, right after Import
    int centreFrames = 0;      // the first frames keep the window centred

    // Reads the file's sample and takes its stored settings, else the guessed ones (with a guessed layout when
    // they name no columns). False with "Cannot read NAME: reason" when the sample cannot be read; the dialog
    // is then not requested.
    bool prepare(const std::string& source, std::string& message);
    // Sets the separator byte from the choice: white space, tab, ",", ";", or the first typed byte (";" when
    // nothing is typed).
    void applySeparatorChoice();
    // Presets: 0 X Y Z, 1 X Y Z R G B, 2 X Y Z I, 3 X Y Z I R G B; every other column is Ignore and a preset
    // longer than the columns sets only the columns there are.
    void applyPreset(int preset);
    // The preview rows (at most 128) and the column count; the roles follow the count (new columns Ignore).
    int previewRows(std::vector<std::vector<std::string_view>>& rows);
    // "Ready: X, Y and Z assigned..." or "Not yet: ...", and whether the settings are complete.
    std::string statusLine(bool& ready);
    bool hasRole(int role) const;
};

// The separator combo's item for a separator byte; an "Other" byte is written into `custom` (8 bytes).
int separatorChoiceFor(std::uint8_t sep, char custom[8]);

inline constexpr const char* kTextImportPopup = "Decode ASCII point cloud##ascii";

}  // namespace zelt
