#pragma once
// The multi-level ICP: a yaw search at the first level, the levels coarse to fine, the ran-off guard and the
// overlap refusals, and the evaluation of the final pose at a fine gate.
#include <atomic>
#include <cstdint>
#include <vector>

#include "registration/icp_cloud.h"
#include "registration/icp_step.h"
#include "registration/reg_records.h"

namespace zelt {

// Registers `src` onto `ref` from t0 (source -> reference); true when the evaluation matched at least 30 points.
bool icpRegister(const IcpCloud& ref, const IcpCloud& src, const Pose4& t0, const IcpParams& params, RegResult* out,
                 const std::atomic<std::uint8_t>* cancel = nullptr);
// Prepares both clouds (with the parameters' scanner positions) and registers them from the identity.
bool icpRegisterClouds(const std::vector<float>& refXyz, const std::vector<float>& srcXyz, const IcpParams& params,
                       RegResult* out, const std::atomic<std::uint8_t>* cancel = nullptr);

}  // namespace zelt
