#include "project/autosave_settings.h"

#include "platform/utf8_path.h"
#include "platform/atomic_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

namespace zelt {

namespace {

// One blank-delimited word from the line as a number without the locale; false when it is not one.
template <typename T>
bool readNumber(std::istringstream& in, T& out)
{
    std::string word;
    if (!(in >> word)) return false;
    T value{};
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size()) return false;
    out = value;
    return true;
}

bool readFlag(std::istringstream& in, bool& out)
{
    int v = 0;
    if (!readNumber(in, v) || (v != 0 && v != 1)) return false;
    out = v == 1;
    return true;
}

}  // namespace

AutosaveSettings loadAutosaveSettings(const std::string& path)
{
    AutosaveSettings s;
    std::ifstream file(pathFromUtf8(path));
    if (!file) return s;
    bool good = true;
    for (std::string line; good && std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream in(line);
        std::string key;
        if (!(in >> key)) continue;
        if (key == "lastFile" || key == "lastOf") {
            std::string rest = line.substr(std::min(line.size(), line.find(key) + key.size()));
            if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            (key == "lastFile" ? s.lastFile : s.lastOf) = rest;
            continue;
        }
        struct Flag { const char* key; bool* value; } flags[] = {
            {"on", &s.on}, {"idleOn", &s.idleOn}, {"ageOn", &s.ageOn}, {"inputCounts", &s.inputCounts},
            {"focusOn", &s.focusOn}, {"drawingOnly", &s.drawingOnly}, {"overDrawingOnly", &s.overDrawingOnly}};
        struct Int { const char* key; int* value; } ints[] = {
            {"idleMin", &s.idleMin}, {"ageMin", &s.ageMin}, {"countdown", &s.countdown}, {"limitGB", &s.limitGB}};
        for (const Flag& f : flags)
            if (key == f.key) good = readFlag(in, *f.value);
        for (const Int& i : ints)
            if (key == i.key) good = readNumber(in, *i.value);
        if (key == "lastTime") good = readNumber(in, s.lastTime);
    }
    s.idleMin = std::clamp(s.idleMin, 1, 120);
    s.ageMin = std::clamp(s.ageMin, 1, 480);
    s.countdown = std::clamp(s.countdown, 0, 120);
    s.limitGB = std::clamp(s.limitGB, 0, 4096);
    return s;
}

bool saveAutosaveSettings(const std::string& path, const AutosaveSettings& s)
{
    auto flag = [](bool b) { return b ? std::string("1") : std::string("0"); };
    const std::string text = "on " + flag(s.on) + "\nidleOn " + flag(s.idleOn) + "\nidleMin " + std::to_string(s.idleMin) +
                             "\nageOn " + flag(s.ageOn) + "\nageMin " + std::to_string(s.ageMin) + "\ncountdown " +
                             std::to_string(s.countdown) + "\ninputCounts " + flag(s.inputCounts) + "\nfocusOn " +
                             flag(s.focusOn) + "\ndrawingOnly " + flag(s.drawingOnly) + "\nlimitGB " +
                             std::to_string(s.limitGB) + "\noverDrawingOnly " + flag(s.overDrawingOnly) +
                             "\nlastTime " + std::to_string(s.lastTime) + "\nlastFile " + s.lastFile + "\nlastOf " +
                             s.lastOf + "\n";
    std::string error;
    return platform::replaceFileAtomically(pathFromUtf8(path), text, error, platform::processTempSuffix());
}

}  // namespace zelt
