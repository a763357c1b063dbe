#pragma once
// The requests of the UI-automation pipe: ping, find, query, list and windows, answered from the published
// snapshot, and frame_gaps, the frames since a mark the client set and their longest gap; slow_frame and the
// stage holds (hold_stage, stage_held, release_stage) for the tests' programs. Also the in-process entry that the
// assistant's UI tool uses.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace zelt::links {

struct AutomationArg {
    std::string text;
    double number = 0;
    bool boolean = false;
    std::int32_t kind = 3;  // 0 string, 1 number, 2 boolean, 3 null
};
using AutomationArgs = std::map<std::string, AutomationArg>;

// A flat JSON object of strings, numbers, booleans and nulls; false for anything else.
bool automationParseJson(std::string_view text, AutomationArgs& args);

// Never fails: every problem is a reply with "ok" false.
std::string handleAutomationCommand(std::string_view request);
// The same reply in process; takes the snapshot mutex itself.
std::string answerAutomationRequest(std::string_view request);

// How well an item's label matches a find's text: 0 the whole label equal, 1 the label before its "##" equal,
// with contains 2 that part containing the text, then 3 the whole label containing it; -1 no match. A find
// keeps only the matches of the best rank.
int labelMatchRank(const std::string& label, const std::string& text, bool contains);

void appendJsonNumber(std::string& out, double x);
void appendJsonRect(std::string& out, double x, double y, double w, double h, double offsetX, double offsetY);
void appendJsonString(std::string& out, std::string_view bytes);

}  // namespace zelt::links
