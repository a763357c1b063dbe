#pragma once
// The pairs a run's last solve used, fitted once more where the solve laid their clouds, at a finer voxel than
// the passes' ICP registers them at. At the passes' voxel a pair fits its walls within millimetres but may turn a
// few hundredths of a degree off, and a pair seen through a doorway a centimetre or two: a block solved from such
// pairs can lay its far rooms centimetres off with every pair agreeing. Fitted finer, the pairs measure their
// stations closer to where they stand, and the block solved again from them lands nearer its truth.
namespace zelt {

struct RegistrationPart;

// With the levelled ICP engine, fits every used pair of two open clouds scanned indoors again from the clouds'
// poses now (two clouds solved together need only a fine correction, no yaw search) and takes the fit's relative
// pose; a pair whose fit fails keeps its own. The pairs' figures (overlap, RMSE, information) stay those of their
// registration: they decided each pair's acceptance and weight. Returns how many pairs took a finer fit.
int fitUsedPairsFiner(RegistrationPart& reg);

}  // namespace zelt
