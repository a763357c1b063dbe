#pragma once
// Small export meshes the exchange tests write.
#include <cstdint>
#include <string>
#include <vector>

#include "model/mesh_exchange.h"

namespace zelt::test {

// A quad of two triangles at (x, y, z) with side 1, kept as one polygon face too.
inline ExportMesh quadMesh(const std::string& name, const std::string& layer, double x, double y, double z,
                           MeshRgba rgba = {200, 40, 40, 255})
{
    ExportMesh m;
    m.name = name;
    m.layer = layer;
    m.rgba = rgba;
    m.vertices = {x, y, z, x + 1, y, z, x + 1, y + 1, z + 0.5, x, y + 1, z + 0.5};
    m.triangles = {0, 1, 2, 0, 2, 3};
    m.faces = {{0, 1, 2, 3}};
    return m;
}

// A closed box of 12 triangles from (x, y, z) to (x + w, y + d, z + h).
inline ExportMesh boxMesh(const std::string& name, const std::string& layer, double x, double y, double z, double w,
                          double d, double h, MeshRgba rgba = {40, 160, 40, 255})
{
    ExportMesh m;
    m.name = name;
    m.layer = layer;
    m.rgba = rgba;
    for (int k = 0; k < 8; ++k) {
        m.vertices.push_back(x + ((k & 1) ? w : 0));
        m.vertices.push_back(y + ((k & 2) ? d : 0));
        m.vertices.push_back(z + ((k & 4) ? h : 0));
    }
    m.triangles = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                   2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return m;
}

}  // namespace zelt::test
