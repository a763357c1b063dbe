#pragma once
// The phone link's settings: the switch, the saved pairing code, the port and the four speeds, kept in the
// user's own settings file "zelta_phone.txt" (readable by the user only, as it holds the pairing code), and the
// variables that set them for one run.
#include <filesystem>
#include <string>
#include <string_view>

namespace zelt::links {

struct PhoneLinkSettings {
    bool on = false;
    std::string savedCode;  // the code in the file
    std::string code;       // the code in force (the saved one, or ZELTA_PHONE_CODE for this run)
    int port = 47820;
    std::string bind;
    bool dryRun = false;
    float touchSpeed = 1;
    float tiltSpeed = 1;
    float aimReach = 30;  // degrees
    float windowStrength = 1;
};

// Set when ZELTA_PHONE decided the switch for this run; cleared when the user switches the link.
bool phoneLinkSwitchedByEnv();
void setPhoneLinkSwitchedByEnv(bool on);

// Lines "key=value": on, code, port, touch, tilt, aim, window; other lines are ignored, later ones win,
// values are clamped and a port outside 1..65535 becomes 47820.
void readPhoneSettingsText(std::string_view text, PhoneLinkSettings& settings);
std::string phoneSettingsText(const PhoneLinkSettings& settings);

std::filesystem::path phoneSettingsPath();
// Start-up: the file, a new code when it has none (then the file is written unless ZELTA_PHONE decided the
// switch), then the variables of this run.
void loadPhoneLinkSettings(PhoneLinkSettings& settings);
// Rewrites the file; false (without a message) when it cannot be written.
bool savePhoneLinkSettings(const PhoneLinkSettings& settings);

}  // namespace zelt::links
