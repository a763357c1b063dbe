#pragma once
// The project machinery: once a frame it lands the project, cloud-file and registration jobs, starts what
// waits in queues, turns request flags into actions and draws the project's modal windows, always in this
// order. The steps are an interface so that the order can be checked on its own.
namespace zelt {

class ProjectMachinerySteps {
public:
    virtual ~ProjectMachinerySteps() = default;
    virtual void reloadChangedRecentLists() = 0;
    virtual void createLoadHolder() = 0;
    virtual void landProject() = 0;
    virtual void packSavePump() = 0;
    virtual void takeJoinAnswer() = 0;
    virtual void saveChangedScales() = 0;
    virtual void registrationPairJob() = 0;
    virtual void batchRegistrationPump() = 0;
    virtual void globalSearchEnd() = 0;
    virtual void pendingCloudLinks() = 0;
    virtual void alignmentQueue() = 0;
    virtual void subsystemPumps() = 0;
    virtual void rebuildJobProgress() = 0;
    virtual void loadingProjectWindow() = 0;
    virtual void savedCloudHandOver() = 0;
    virtual void saveAsRequest() = 0;
    virtual void saveRequest() = 0;
    virtual void openRequest() = 0;
    virtual void pendingOpenAndJoin() = 0;
    virtual void projectSavedWindow() = 0;
    virtual void openAfterSave() = 0;
    virtual void saveFirstAndNewCloud() = 0;
    virtual void dxfImportWindow() = 0;
    virtual void saveAsDefaultAndStartupOpens() = 0;
    virtual void unloadCloudQuestion() = 0;
    virtual void globalShiftQuestions() = 0;
    virtual void alignmentResultWindow() = 0;
    virtual void colourScalesWindow() = 0;
    virtual void recapWriterChoice() = 0;
    virtual void cloudSavedWindows() = 0;
    virtual void octreeRebuildEnd() = 0;
    virtual void cloudMergeResult() = 0;
    virtual void buildOctreeQuestion() = 0;
};

// One turn: every step once, in order.
void runProjectMachinery(ProjectMachinerySteps& steps);

}  // namespace zelt
