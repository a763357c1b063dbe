// The modify command family (ERASE, MOVE, COPY, ...): its rows come after the draw commands, one row a line.
#include "cad/cad_console.h"
#include "cad/cmd_fillet.h"
#include "cad/cmd_modify_shared.h"
#include "cad/cmd_trim.h"

namespace zelt {

// Appends the rows of the modify commands to the console's command table, in the order written
// here. A row holds the command's name, its short names separated by spaces, a help text and a
// function that makes a new command object. Nothing is created at registration; each call of the
// function gives a fresh command, so no state carries over from one use to the next through the
// table. Related commands share one maker and differ only in its argument.
void cadRegisterModify(std::vector<CadCmdDef>& table)
{
    table.push_back({"ERASE", "E DEL", "delete objects", [] { return makeEraseCmd(); }});
    table.push_back({"MOVE", "M", "move by a base point", [] { return makeMoveCmd(false); }});
    // The same command as MOVE; the flag true makes it copy.
    table.push_back({"COPY", "CO CP", "copy by a base point (again and again)", [] { return makeMoveCmd(true); }});
    table.push_back({"ROTATE", "RO", "turn about a base point [Copy/Reference]", [] { return makeRotateCmd(); }});
    table.push_back({"SCALE", "SC", "scale about a base point [Copy/Reference]", [] { return makeScaleCmd(); }});
    table.push_back({"MIRROR", "MI", "mirror across a line", [] { return makeMirrorCmd(); }});
    table.push_back({"OFFSET", "O", "a parallel copy at a distance", [] { return makeOffsetCmd(); }});
    table.push_back({"TRIM", "TR", "cut objects at the cutting edges", [] { return makeTrimCmd(false); }});
    table.push_back({"EXTEND", "EX", "run objects on to the boundary edges", [] { return makeTrimCmd(true); }});
    // Adds its rows at this place, so they stand between EXTEND and STRETCH in the table; moving
    // the call changes that order.
    cadRegisterCornerCommands(table);
    table.push_back({"STRETCH", "S", "move the Points inside a crossing window", [] { return makeStretchCmd(); }});
    table.push_back({"BREAK", "BR", "take a piece out between two points", [] { return makeBreakCmd(false); }});
    table.push_back({"BREAKATPOINT", "BRP", "split an object at a point", [] { return makeBreakCmd(true); }});
    table.push_back({"LENGTHEN", "LEN", "change a length [DElta/Percent/Total/DYnamic]", [] { return makeLengthenCmd(); }});
    // The argument picks the kind of array: 0 here covers both, while 1 is rows and columns and 2
    // is polar.
    table.push_back({"ARRAY", "AR", "rectangular or polar copies", [] { return makeArrayCmd(0); }});
    table.push_back({"ARRAYRECT", "ARR", "rows and columns of copies", [] { return makeArrayCmd(1); }});
    table.push_back({"ARRAYPOLAR", "ARP", "copies round a centre", [] { return makeArrayCmd(2); }});
    table.push_back({"ALIGN", "AL", "move and turn by point pairs", [] { return makeAlignCmd(); }});
    table.push_back({"MATCHPROP", "MA PAINTER", "copy layer, colour, linetype ... onto others", [] { return makeMatchCmd(); }});
    table.push_back({"EXPLODE", "X", "objects apart, polylines into lines", [] { return makeExplodeCmd(); }});
    table.push_back({"JOIN", "J", "lines meeting end to end into polylines", [] { return makeJoinCmd(); }});
    table.push_back({"SELECT", "SEL", "make a selection", [] { return makeSelectCmd(); }});
}

}  // namespace zelt
