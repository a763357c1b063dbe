#pragma once
// What the 3D view's shape tools draw (a box, a polygon or a brush) and what they aim at (the drawing, a crop of
// the current cloud or the cloud's point selection), as the panels that arm them name them.
namespace zelt {

enum ShapeKind : int { kShapeNone = 0, kShapeBox = 1, kShapePolygon = 2, kShapeBrush = 3 };
enum ShapeTarget : int { kTargetDrawing = 0, kTargetCrop = 1, kTargetPoints = 2 };

}  // namespace zelt
