#pragma once
// The drafting command model: what a command asks for next, the command base with its input operations,
// one row of the command table and the preview a running command draws every frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "cad/screen_point.h"

namespace zelt {

struct CadCtx;

enum CadInputKind : std::uint32_t {
    CadInputNone = 0,
    CadInputPoint = 1,
    CadInputNumber = 2,
    CadInputKeyword = 3,
    CadInputText = 4,
    CadInputSelect = 5,
    CadInputPick = 6,
    CadInputWindow = 7,
    CadInputPickDims = 8,
};

// The current request of a command; copyable as a whole.
struct CadPrompt {
    std::uint32_t kind = CadInputNone;
    std::string prompt;
    std::vector<std::string> keywords;  // display order, short form in capitals ("DElta")
    std::string defaultText;
    bool hasBase = false;
    glm::dvec3 base{0.0};
    bool acceptsEmpty = false;
    bool anyKind = true;  // at a Pick step: any entity kind, else Lines only
};

// Filled by a running command every frame; a fresh one each frame.
struct CadPreview {
    std::vector<std::pair<glm::dvec3, glm::dvec3>> segments;
    std::vector<unsigned> moving;
    glm::dmat4 xform{1.0};
    std::string readout;
};

class CadCmd {
public:
    CadPrompt request;
    bool done = false;
    std::string name;
    // Counts calls of `ask`; the console compares it around `enter` to see whether a new request was asked.
    std::uint64_t askCount = 0;

    virtual ~CadCmd() = default;
    virtual void start(CadCtx&) {}
    virtual void point(CadCtx&, const glm::dvec3&) {}
    virtual void number(CadCtx&, double) {}
    virtual void keyword(CadCtx&, const std::string&) {}
    virtual void text(CadCtx&, const std::string&) {}
    virtual void enter(CadCtx&) {}
    virtual void selected(CadCtx&) {}
    virtual void picked(CadCtx&, unsigned, const glm::dvec3&) {}
    virtual void pickedDim(CadCtx&, int) {}
    virtual void window(CadCtx&, const std::vector<ScreenPoint>&) {}
    virtual void preview(CadCtx&, const glm::dvec3*, CadPreview&) {}
    virtual void cancel(CadCtx&) {}
    virtual void update(CadCtx&) {}
    virtual bool takesSelection() const { return false; }

    // Replaces the whole request; `anyKind` becomes true.
    void ask(int kind, std::string prompt, std::vector<std::string> keywords = {}, const glm::dvec3* base = nullptr,
             bool acceptsEmpty = false, std::string defaultText = {});
    void setDone() { done = true; }
};

struct CadCmdDef {
    const char* name = "";
    const char* aliases = "";
    const char* help = "";
    std::function<std::unique_ptr<CadCmd>()> make;
};

// x with exactly that many decimals ("%.*f"), at most 63 characters.
std::string fmtFixed(double x, int decimals);
// The affine part of a column-major matrix as three rows of four: element 4r + c is m[c][r].
void toRowMajor3x4(const glm::dmat4& m, double (&out)[12]);
bool isFiniteVec3(const glm::dvec3& v);

}  // namespace zelt
