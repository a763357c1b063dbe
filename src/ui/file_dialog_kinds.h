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
// A 3D surface as a mesh: OBJ, STL, PLY or GLB by the extension chosen (OBJ without one).
FileDialogRequest saveSurfaceMeshRequest(const std::string& initialName);
FileDialogRequest saveLandXmlRequest(const std::string& initialName);
// A quantity report or a table: TXT or CSV.
FileDialogRequest saveReportRequest(const std::string& initialName);
// The folder picker, titled by its caller, starting in `startFolder` or the nearest folder above it that exists
// (the last folder when none does).
FileDialogRequest pickFolderRequest(const std::string& title, const std::filesystem::path& startFolder);
FileDialogRequest savePngRequest(const std::string& initialName);
FileDialogRequest saveBigTiffRequest(const std::string& initialName);

}  // namespace zelt::ui
