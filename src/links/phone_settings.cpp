/*
 * Keeps the phone link's settings in a small text file of key=value lines and lets environment
 * variables override them at start. Loading reads the file, makes a pairing code if none is
 * stored, then applies the variables. The saved code and the code in use are separate fields, so a
 * code from the environment never reaches the file.
 */
#include "links/phone_settings.h"

#include "links/phone_link.h"
#include "links/phone_pairing.h"
#include "platform/atomic_file.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/udp_socket.h"

#include <algorithm>
#include <atomic>
#include <charconv>

namespace zelt::links {

namespace {
// Set once ZELTA_PHONE has decided whether the link is on; loading then leaves the file alone.
std::atomic<bool> switchedByEnv{false};

std::string numberText(float v)
{
    char buf[32];
    // to_chars ignores the locale, so the decimal point stays a point and the file reads back
    // anywhere. It writes no terminator, hence the end pointer.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

void readClamped(std::string_view value, float& out, float lo, float hi)
{
    // Text that is not a number leaves the current value; a number out of range goes to the
    // nearest limit, so a tilt of 9 becomes 5.
    if (auto v = platform::parseNumber(value)) out = static_cast<float>(std::clamp(*v, double(lo), double(hi)));
}
}  // namespace

bool phoneLinkSwitchedByEnv() { return switchedByEnv.load(); }
void setPhoneLinkSwitchedByEnv(bool on) { switchedByEnv = on; }

void readPhoneSettingsText(std::string_view text, PhoneLinkSettings& s)
{
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line break empties the text, which ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        // Anything but exactly "1" means off. Unknown keys are ignored, and of repeated keys the
        // last one counts.
        if (key == "on") s.on = value == "1";
        else if (key == "code") s.savedCode = normalisePairingCode(value);
        else if (key == "port") s.port = static_cast<int>(std::clamp(platform::parseInteger(value).value_or(0), 0LL, 65536LL));
        else if (key == "touch") readClamped(value, s.touchSpeed, 0.1f, 5);
        else if (key == "tilt") readClamped(value, s.tiltSpeed, 0.1f, 5);
        else if (key == "aim") readClamped(value, s.aimReach, 5, 90);
        else if (key == "window") readClamped(value, s.windowStrength, 0.1f, 5);
    }
    // Also catches ports that did not parse (0) or were too large: 99999 is clamped to 65536 above
    // and becomes 47820 here.
    if (s.port < 1 || s.port > 65535) s.port = kPhoneDefaultPort;
}

std::string phoneSettingsText(const PhoneLinkSettings& s)
{
    // The key names must match those in readPhoneSettingsText, which skips names it does not know.
    return "on=" + std::string(s.on ? "1" : "0") + "\ncode=" + s.savedCode + "\nport=" + std::to_string(s.port) +
           "\ntouch=" + numberText(s.touchSpeed) + "\ntilt=" + numberText(s.tiltSpeed) + "\naim=" + numberText(s.aimReach) +
           "\nwindow=" + numberText(s.windowStrength) + "\n";
}

std::filesystem::path phoneSettingsPath() { return platform::userSubDir("settings") / "zelta_phone.txt"; }

void loadPhoneLinkSettings(PhoneLinkSettings& s)
{
    std::string text, error;
    platform::readWholeFile(phoneSettingsPath(), text, error);  // a missing file reads as empty
    readPhoneSettingsText(text, s);
    bool write = false;
    // Covers a missing file and a stored code that failed to normalise, since both leave the field
    // empty.
    if (s.savedCode.empty()) {
        s.savedCode = newPairingCode();
        write = true;
    }
    s.code = s.savedCode;
    std::string v = envText("ZELTA_PHONE");
    if (!v.empty()) {
        // Any value that does not begin with 1 switches the link off, whatever the file says.
        s.on = v[0] == '1';
        setPhoneLinkSwitchedByEnv(true);
    }
    if (auto port = platform::parseInteger(envText("ZELTA_PHONE_PORT")); port && *port >= 1 && *port <= 65535)
        s.port = static_cast<int>(*port);
    s.bind = envText("ZELTA_PHONE_BIND");
    // Replaces only the code in use; an invalid one is ignored and the saved code stands.
    if (std::string code = normalisePairingCode(envText("ZELTA_PHONE_CODE")); !code.empty()) s.code = code;
    s.dryRun = envText("ZELTA_PHONE_DRY") == "1";
    // With the switch set by the environment, s.on no longer holds the user's own choice, so it is
    // not written back.
    if (write && !phoneLinkSwitchedByEnv()) savePhoneLinkSettings(s);
}

bool savePhoneLinkSettings(const PhoneLinkSettings& s)
{
    std::string error;
    // The caller learns only whether the write succeeded; the error text is dropped.
    return platform::replaceOwnerOnlyFileAtomically(phoneSettingsPath(), phoneSettingsText(s), error);
}

}  // namespace zelt::links
