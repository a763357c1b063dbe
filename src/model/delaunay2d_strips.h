#pragma once
// delaunay2d of many points made in vertical strips at once, for callers that read the triangles as a set.
#include "model/delaunay2d.h"

namespace zelt {

// The triangles and twins of delaunay2d (twins[3 t + k] the side across side k, -1 on the hull), in another order.
// Each of `strips` strips of about equal point counts triangulates its points, those within `overlap` beyond its
// sides and those within `overlap` of the lowest and highest v, and keeps the triangles whose centroid lies in it.
// The whole is kept when it is one triangulation of every point over their hull whose sides between strips pass
// the in-circle test (so it is Delaunay); else (points repeated, gaps wider than the overlap) delaunay2d of all the
// points is made. Where four points lie on one circle, the strips may take the other diagonal. joined, when
// given, tells which was kept.
TriangleList delaunay2dInStrips(const PlanePoints& points, unsigned strips, double overlap, std::vector<std::int32_t>& twins,
                                bool* joined = nullptr);

}  // namespace zelt
