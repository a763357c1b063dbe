#pragma once
// The connections between point clouds drawn in the 3D view: a line between the two clouds' pivots over a dark
// underlay, coloured by how far the registration behind it can be trusted, with a label of that judgement.
#include <string>

#include <imgui.h>

namespace zelt {

// Red at 0, yellow at 0.5, green at 1 (the confidence held to 0..1); grey without a confidence. The alpha is
// round(230 a) with a held to 0.05..1 first.
ImU32 linkColour(bool hasConfidence, double confidence, float alpha);
// The dark line under every connection: (10, 12, 18) at round(200 a).
ImU32 linkUnderlay(float alpha);

struct LinkJudgement {
    ImU32 colour = 0;
    std::string label;
};
// A negative overlap marks a connection made by hand where the clouds stood ("linked", magenta); else the
// confidence when there is one ("conf 73%"), else "by hand" in grey.
LinkJudgement judgeLink(double overlap, bool hasConfidence, double confidence, float alpha);

class App;
// Every connection whose two clouds are loaded, between their pivots as the view shows them; each label is an
// item of the window, so the UI automation reads it.
void drawCloudLinks(App& app, ImDrawList* list, const ImVec2& imageMin);

}  // namespace zelt
