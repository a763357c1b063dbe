#pragma once
// What the panel host does for the parts below it: the program's file dialog, the panels' shown flags, focus and
// contents, the panel flags and layouts of projects, and the chrome drawn beside the main 3D view. Answered by
// the panel host (app/panels/host.h), held by App as `panelService`.
#include <functional>
#include <string>

struct ImVec2;

namespace zelt::ui {
struct FileDialogRequest;
}  // namespace zelt::ui

namespace zelt {

class PanelService {
public:
    // The file dialog: done gets the path, or an empty text when the user cancelled; whether it is open now;
    // the file type the user chose in it (0 the first).
    virtual void pickFile(ui::FileDialogRequest request, std::function<void(const std::string&)> done) = 0;
    virtual bool fileDialogOpen() const = 0;
    virtual int pickedFileType() const = 0;
    // A panel by its window name: shown, shown or hidden, focused at the next frame, its contents.
    virtual bool panelShown(const std::string& name) const = 0;
    virtual void setPanelShown(const std::string& name, bool shown) = 0;
    virtual void focusPanel(const std::string& name) = 0;
    virtual void setPanelContents(const std::string& name, std::function<void()> draw) = 0;
    // The panel at the dock space's centre, which keeps the keys while it is focused.
    virtual void centralPanel(const std::string& name) = 0;
    // The colour scales written after a change.
    virtual void saveChangedScales() = 0;
    // The panel flags text of projects and layouts, and applying it (placeWindow: the main window may move) or
    // a layout's UI settings.
    virtual std::string panelFlagsText() = 0;
    virtual void applyPanelFlags(const std::string& text, bool placeWindow) = 0;
    virtual void applyLayoutText(const std::string& text) = 0;
    // Over the main 3D view, once its picture is drawn: whether the studio skin's task bar is drawn, the bars
    // below the view (the status strip's height given), and whether the skin and the bars still settle.
    virtual bool studioTaskBarShown() const = 0;
    virtual void mainViewBars(const ImVec2& at, const ImVec2& size, float stripReserve) = 0;
    virtual bool chromeSettling() const = 0;

protected:
    ~PanelService() = default;
};

}  // namespace zelt
