#pragma once
// The fixed dialogs of the program: each one's title, filters and default extension.
#include "ui/file_dialog.h"

namespace zelt::ui {

FileDialogRequest openAnyRequest();
FileDialogRequest openCloudRequest();
FileDialogRequest openProjectRequest();
FileDialogRequest openDxfRequest();
FileDialogRequest saveProjectRequest(const std::string& initialName, const std::filesystem::path& startFolder);
FileDialogRequest saveCloudRequest(const std::string& initialName);
FileDialogRequest saveDxfRequest(const std::string& initialName);
FileDialogRequest savePngRequest(const std::string& initialName);
FileDialogRequest saveBigTiffRequest(const std::string& initialName);

}  // namespace zelt::ui
