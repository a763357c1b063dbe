// An outside judge of closed building meshes with CGAL's polygon mesh processing. Reads one polygon mesh as
// OFF text from standard input (faces of any size, counter-clockwise seen from outside) and writes one line:
//   mesh <0|1> closed <0|1> selfintersect <0|1> outward <0|1> volume <v> triangles <n>
// "mesh 0" (the faces do not make an oriented 2-manifold) ends the line there. Faces are triangulated by
// CGAL (constrained Delaunay in each face's plane) before the self-intersection test and the volume.
#include <cstdio>
#include <iostream>
#include <vector>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Polygon_mesh_processing/triangulate_faces.h>
#include <CGAL/Surface_mesh.h>

using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Mesh = CGAL::Surface_mesh<K::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

int main()
{
    std::string magic;
    std::size_t nv = 0, nf = 0, ne = 0;
    if (!(std::cin >> magic >> nv >> nf >> ne) || magic != "OFF") {
        std::cout << "bad input\n";
        return 2;
    }
    std::vector<K::Point_3> points(nv);
    for (auto& p : points) {
        double x, y, z;
        std::cin >> x >> y >> z;
        p = K::Point_3(x, y, z);
    }
    std::vector<std::vector<std::size_t>> polygons(nf);
    for (auto& poly : polygons) {
        std::size_t k = 0;
        std::cin >> k;
        poly.resize(k);
        for (auto& v : poly) std::cin >> v;
    }
    if (!std::cin) {
        std::cout << "bad input\n";
        return 2;
    }
    if (!PMP::is_polygon_soup_a_polygon_mesh(polygons)) {
        std::cout << "mesh 0\n";
        return 0;
    }
    Mesh mesh;
    PMP::polygon_soup_to_polygon_mesh(points, polygons, mesh);
    const bool closed = CGAL::is_closed(mesh);
    if (!PMP::triangulate_faces(mesh)) {
        std::cout << "mesh 1 closed " << closed << " triangulation failed\n";
        return 0;
    }
    const bool crossing = PMP::does_self_intersect(mesh);
    const bool outward = closed && PMP::is_outward_oriented(mesh);
    const double volume = closed ? CGAL::to_double(PMP::volume(mesh)) : 0.0;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.12g", volume);
    std::cout << "mesh 1 closed " << closed << " selfintersect " << crossing << " outward " << outward << " volume "
              << buf << " triangles " << mesh.number_of_faces() << "\n";
    return 0;
}
