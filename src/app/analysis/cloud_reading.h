#pragma once
// The analysis jobs that read a cloud's files, for the project save that waits for them; what a job read the
// cloud as is the clouds part's record (app/clouds/cloud_reading.h).
#include "app/clouds/cloud_reading.h"

namespace zelt {

class App;

// The name of a running analysis job that reads a cloud's files ("the height grid", "Detect water", ...), or
// null: a project save, which may rewrite those files, waits for it.
const char* jobReadingCloudFiles(const App& app);

}  // namespace zelt
