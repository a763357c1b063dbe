// The App's analysis settings and their text, which the project stores and lands.
#include "app/app.h"
#include "analysis/analysis_settings.h"

namespace zelt {

std::string App::analysisSettingsText() const { return zelt::analysisSettingsText(analysisSettings); }

void App::loadAnalysisSettings(const std::string& text) { zelt::loadAnalysisSettings(analysisSettings, text); }

void App::storeAnalysisSettings()
{
    std::string text = analysisSettingsText();
    std::lock_guard lock(analysisSettingsMutex);
    analysisSettingsStored = std::move(text);
}

}  // namespace zelt
