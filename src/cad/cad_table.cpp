// The command table: every family's rows in a fixed order, and the lookup by name or alias.
#include "cad/cad_console.h"
#include "cad/cmd_draw_shared.h"
#include "cad/cmd_text.h"
#include "cad/typed_input.h"

namespace zelt {

std::vector<CadCmdDef> buildCadCommandTable()
{
    std::vector<CadCmdDef> table;
    cadRegisterDraw(table);
    cadRegisterDrawCurves(table);
    cadRegisterAnnotationCommands(table);
    cadRegisterModify(table);
    cadRegisterDim(table);
    cadRegisterUtility(table);
    return table;
}

const std::vector<CadCmdDef>& cadCommandTable()
{
    static const std::vector<CadCmdDef> table = buildCadCommandTable();
    return table;
}

const CadCmdDef* findCadCommand(const std::string& text)
{
    const std::string t = toUpperAscii(trimBlanks(text));
    if (t.empty()) return nullptr;
    for (const CadCmdDef& row : cadCommandTable()) {
        if (t == row.name) return &row;
        const std::string aliases = row.aliases ? row.aliases : "";
        std::size_t start = 0;
        while (start <= aliases.size()) {
            std::size_t blank = aliases.find(' ', start);
            if (blank == std::string::npos) blank = aliases.size();
            if (blank > start && aliases.compare(start, blank - start, t) == 0) return &row;
            start = blank + 1;
        }
    }
    return nullptr;
}

}  // namespace zelt
