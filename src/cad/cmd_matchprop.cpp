// MATCHPROP: copies chosen properties of one source entity onto the destinations picked after it.
#include <cstring>
#include <mutex>

#include "cad/cad_context.h"
#include "cad/cmd_modify_shared.h"
#include "scene/vr_shared.h"

namespace zelt {

MatchSwitches& matchSwitches()
{
    static MatchSwitches switches;
    return switches;
}

namespace {

bool isTextLike(const draw::Entity& e)
{
    return e.k == draw::KindText || e.k == draw::KindMText || e.k == draw::KindLeader;
}

// Ties a keyword and its printed word to a switch through a member pointer. A new property needs a
// row here and its own branch in matchProperties.
struct SwitchRow {
    const char* keyword;
    // Words are joined without a separator, so each row but the last carries its own trailing
    // space.
    const char* word;
    bool MatchSwitches::*flag;
};
const SwitchRow kSwitches[] = {
    {"LAyer", "Layer ", &MatchSwitches::layer},
    {"Colour", "Colour ", &MatchSwitches::colour},
    {"LInetype", "Linetype ", &MatchSwitches::linetype},
    {"TRansparency", "Transparency ", &MatchSwitches::transparency},
    {"Hatch", "Hatch ", &MatchSwitches::hatch},
    {"TExt", "Text", &MatchSwitches::text},
};

}  // namespace

void matchProperties(const draw::Entity& source, draw::Entity& dest, const MatchSwitches& on)
{
    if (on.layer) std::memcpy(dest.li, source.li, sizeof dest.li);
    if (on.colour) {
        // Stops before index 3, which belongs to the transparency switch.
        for (int i = 0; i < 3; ++i) dest.rgba[std::size_t(i)] = source.rgba[std::size_t(i)];
        // Takes just the by-layer bit from the source and leaves the other flags of the
        // destination alone. If that bit were 1, a destination of 6 and a source of 1 would give
        // 7.
        dest.f = std::uint8_t((dest.f & ~draw::kEntityColourByLayer) | (source.f & draw::kEntityColourByLayer));
    }
    if (on.linetype) {
        dest.ds = source.ds;
        dest.dl = source.dl;
    }
    if (on.transparency) dest.rgba[3] = source.rgba[3];
    // An open destination keeps its own hatch fields, without a message.
    if (on.hatch && dest.isClosed()) {
        dest.fl = source.fl;
        dest.hp = source.hp;
        dest.hs = source.hs;
        dest.ha = source.ha;
    }
    // Both sides must be text-like; otherwise a plain line as source would overwrite the text
    // fields of the destination.
    if (on.text && isTextLike(dest) && isTextLike(source)) {
        dest.th = source.th;
        dest.jt = source.jt;
    }
}

// With only layer and text on, the result is "Matching: Layer Text  -- type one to switch it".
std::string matchSettingsText(const MatchSwitches& on)
{
    std::string text = "Matching: ";
    for (const SwitchRow& row : kSwitches)
        if (on.*row.flag) text += row.word;
    return text + "  -- type one to switch it";
}

namespace {

class MatchCmd : public CadCmd {
public:
    void start(CadCtx&) override { askSource(); }

    void picked(CadCtx& ctx, unsigned id, const glm::dvec3&) override
    {
        if (!ctx.shared) return;
        if (!sourcePicked_) {
            {
                std::lock_guard lock(ctx.shared->stateMutex);
                const draw::Entity* e = ctx.shared->drawing.findEntity(id);
                if (!e) return;
                // Held by value, so changing or deleting the source entity afterwards does not
                // affect what is matched.
                source_ = *e;
            }
            sourcePicked_ = true;
            askDestination();
            return;
        }
        std::vector<std::uint32_t> targets{id};
        {
            std::lock_guard lock(ctx.shared->stateMutex);
            const draw::Drawing& d = ctx.shared->drawing;
            // A click on a grouped object matches every entity in it.
            if (const draw::Entity* e = d.findEntity(id); e && e->ob != 0)
                if (const std::uint32_t outer = d.outermostObject(e->ob); outer && d.findObject(outer)) {
                    // The object's contents take the place of the single picked id.
                    targets.clear();
                    d.objectContents(outer, &targets, nullptr);
                }
        }
        // Read at each pick, so switches changed between two picks apply from the next one.
        const MatchSwitches on = matchSwitches();
        ctx.edit([&](draw::Drawing& d) {
            // The lock was released after the ids were gathered, so each is looked up again and
            // those that have gone are skipped.
            for (std::uint32_t t : targets)
                if (draw::Entity* e = d.findEntity(t)) matchProperties(source_, *e, on);
            return true;
        });
    }

    void keyword(CadCtx& ctx, const std::string& kw) override
    {
        if (kw == "Done") {
            // Settings can be opened at either stage, and Done returns to the prompt of that
            // stage.
            if (sourcePicked_)
                askDestination();
            else
                askSource();
            return;
        }
        // "Settings" matches no row, so it switches nothing and just shows the list.
        for (const SwitchRow& row : kSwitches)
            if (kw == row.keyword) {
                bool& flag = matchSwitches().*row.flag;
                flag = !flag;
            }
        ctx.log(matchSettingsText(matchSwitches()));
        std::vector<std::string> keywords;
        for (const SwitchRow& row : kSwitches) keywords.push_back(row.keyword);
        keywords.push_back("Done");
        // Asks again after each switch, so several can be changed before Done.
        ask(CadInputKeyword, "Switch a property", std::move(keywords));
    }

    void enter(CadCtx&) override { setDone(); }

private:
    bool sourcePicked_ = false;
    draw::Entity source_;

    void askSource() { ask(CadInputPick, "Select source object", {"Settings"}); }
    void askDestination() { ask(CadInputPick, "Select destination object(s)", {"Settings"}); }
};

}  // namespace

std::unique_ptr<CadCmd> makeMatchCmd() { return std::make_unique<MatchCmd>(); }

}  // namespace zelt
