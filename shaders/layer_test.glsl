// Single-layer test of the gap-fill pyramid: is depth d behind the nearest depth by more than tol of the
// viewing distance? Orthographic views pass layerRaw > 0, the raw depth worth 3 % of the viewing distance.
bool behindNearest(float nearest, float d, float tol, float layerRaw)
{
    if (layerRaw > 0.0) return (d - nearest) > layerRaw * tol / 0.03;
    return (1.0 - nearest) > (1.0 - d) * (1.0 + tol);
}
