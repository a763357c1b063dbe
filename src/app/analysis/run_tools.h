#pragma once
// The analysis tools by the names the assistant's run-tool gives them: whether a tool's job exists, its cancel,
// and (AnalysisPart::startRunTool) the start its panel button makes.
#include <string>

namespace zelt {

class App;

// False for a name without a job in this program.
bool runToolJobPresent(const App& app, const std::string& tool);
void cancelRunToolJob(App& app, const std::string& tool);

}  // namespace zelt
