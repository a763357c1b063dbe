#pragma once
// Object files (".zeltobj"): one object with everything inside it and the faces that belong to it, written as a
// project document of their own in the object's frame, so it can be placed into any project later.
#include <cstdint>
#include <string>

#include "ui/file_dialog.h"

namespace zelt {

class VrShared;

// Writes the object to the path; `message` is "Object saved to " + path, or why not.
bool saveObjectFile(VrShared& live, std::uint32_t objectId, const std::string& path, std::string& message);

// The save dialog of an object file, proposing the object's name, in the "objects" folder beside the program.
ui::FileDialogRequest saveObjectRequest(const std::string& objectName);
// The open dialog of an object file, in the same folder.
ui::FileDialogRequest insertObjectRequest();

}  // namespace zelt
