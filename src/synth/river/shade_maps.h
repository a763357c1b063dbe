#pragma once
// The rows of the shading maps (Scene::prepareShadeMaps runs them in parallel).
namespace zelt::synth::river {

struct Scene;
class RayCaster;

void shadeRow(Scene& scene, const RayCaster& caster, int j);
void horizonRow(Scene& scene, int j, double sunStepX, double sunStepY, double rise, int steps);

}  // namespace zelt::synth::river
