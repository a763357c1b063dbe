/*
 * Writes and reads a cloud slot's state line through the free functions of the same names, adding
 * the list's own inputs: visibility, style and tables.
 */
#include "app/app.h"
#include "app/cloud_list.h"

namespace zelt {

std::string CloudList::cloudStateLine(const CloudSlot& slot, bool visible) const
{
    StateLineInputs inputs;
    inputs.visible = visible;
    inputs.style = slot.style;
    return zelt::cloudStateLine(slot, inputs);
}

bool CloudList::applyCloudStateLine(const std::string& line, CloudSlot& slot, bool* visible)
{
    return zelt::applyCloudStateLine(line, slot, stateLineTables, visible);
}

}  // namespace zelt
