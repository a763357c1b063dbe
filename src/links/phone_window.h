#pragma once
// The "Phone link" window (switch, pairing code and its QR, this computer's addresses, the connected phone, the
// speeds, the app's package) and the marker QR that window mode draws over the main 3D view.
#include "links/phone_settings.h"
#include "links/qr_code.h"

#include <functional>

struct ImDrawList;

namespace zelt::links {

// What the window shows of the rest of the program.
struct PhoneWindowView {
    bool focused = true;       // the foreground window belongs to this process (or a dry run)
    bool cursorShown = false;  // the phone's 3D cursor is shown and a cloud is loaded
    double cursorWorld[3] = {0, 0, 0};
    std::function<void()> hideCursor;
};

// Draws nothing while open is false. Switching, a new code and finished speed edits save the settings.
void drawPhoneLinkWindow(bool& open, PhoneLinkSettings& settings, const PhoneWindowView& view);

// "ZTM0" at version 7, made once.
const QrCode& phoneMarkerQr();
struct PhoneMarkerRect {
    float x = 0, y = 0;  // the first module's corner, pixels
    float module = 0;    // module size, pixels
};
// Centred in the view, above a 40-pixel band at the bottom, at most 62% of the view's width or height less 60.
PhoneMarkerRect phoneMarkerRect(int index, float viewX, float viewY, float viewWidth, float viewHeight);
// The marker with its quiet zone over the view rectangle.
void drawPhoneMarker(ImDrawList* drawList, float viewX, float viewY, float viewWidth, float viewHeight);

}  // namespace zelt::links
