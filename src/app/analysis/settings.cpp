// The analysis tools' settings and their text, which the project stores and lands.
#include "app/analysis/part.h"

namespace zelt {

std::string AnalysisPart::settingsText() const { return analysisSettingsText(settings); }

void AnalysisPart::loadSettings(const std::string& text) { loadAnalysisSettings(settings, text); }

void AnalysisPart::storeSettings()
{
    std::string text = settingsText();
    std::lock_guard lock(storedMutex);
    stored = std::move(text);
}

}  // namespace zelt
