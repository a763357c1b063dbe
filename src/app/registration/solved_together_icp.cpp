/*
 * Derives a pair's job parameters from the batch's, then the ICP parameters of its refit from such
 * a job.
 */
#include "app/registration/solved_together_icp.h"

#include "app/app.h"
#include "app/clouds/list.h"
#include "app/registration/part.h"
#include "registration/reg_job.h"

namespace zelt {

RegParams solvedTogetherJobParams(const RegistrationPart& reg, const RegPair& pair)
{
    const CloudList& list = reg.app.cloudList;
    RegParams job = reg.batchJobParams(pair, list.loadedSlotForId(pair.A), list.loadedSlotForId(pair.B));
    job.icpGate = kSolvedTogetherCaptureRange;
    job.yawSearchDeg = 0;
    return job;
}

IcpParams togetherRefitIcp(const RegParams& job)
{
    IcpParams icp = levelledIcpParams(job);
    // Set on the derived parameters, so the job itself keeps its own gate.
    icp.coarseGate = kTogetherRefitGate;
    return icp;
}

}  // namespace zelt
