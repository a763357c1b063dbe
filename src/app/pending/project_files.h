#pragma once
// The ReCap writer choice (no ReCap export asks for it yet) and the landing of a cloud merge in the project
// machinery (the cloud list's merge pump lands it meanwhile) are not built yet. In their place that window never
// opens.

namespace zelt::pending {

struct ProjectFiles {
    void drawRecapWriterChoice() {}
    void cloudMergeResult() {}
};

}  // namespace zelt::pending
