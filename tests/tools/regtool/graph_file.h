#pragma once
// The text files of the side-by-side tool's posegraph and control commands: one record a line, '#' starts a
// comment, poses as the 16 numbers of a row-major 4 x 4 matrix.
//
//   node <fixed 0|1> <pose: cloud -> world>
//   edge <from> <to> <weight> <relative pose: `to` in the frame of `from`>
//   obs <node> <pick x y z in the cloud> <surveyed x y z> <sigmaH> <sigmaV>
//   pair <source x y z> <target x y z> [weight]
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "registration/control_adjust.h"
#include "registration/control_pairs.h"
#include "registration/pose_graph.h"

namespace zelt::regtool {

struct GraphFile {
    std::vector<pg::Node> nodes;
    std::vector<pg::Edge> edges;
    std::vector<ControlObservation> observations;
    std::vector<Point3d> source, target;
    std::vector<double> weights;
};

inline bool readRowMajor(std::istream& in, Pose4d& pose)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(in >> pose(r, c))) return false;
    return true;
}

// False with the line's number and text in `error` for a line it cannot read.
inline bool readGraphFile(const std::string& path, GraphFile& file, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string kind;
        if (!(words >> kind)) continue;
        bool ok = false;
        if (kind == "node") {
            pg::Node n;
            int fixed = 0;
            ok = words >> fixed && readRowMajor(words, n.pose);
            n.fixed = fixed != 0;
            file.nodes.push_back(n);
        } else if (kind == "edge") {
            pg::Edge e;
            ok = words >> e.from >> e.to >> e.weight && readRowMajor(words, e.relPose);
            file.edges.push_back(e);
        } else if (kind == "obs") {
            ControlObservation o;
            ok = bool(words >> o.node >> o.pick[0] >> o.pick[1] >> o.pick[2] >> o.surveyed[0] >> o.surveyed[1] >>
                      o.surveyed[2] >> o.sigmaH >> o.sigmaV);
            file.observations.push_back(o);
        } else if (kind == "pair") {
            Point3d s{}, t{};
            ok = bool(words >> s[0] >> s[1] >> s[2] >> t[0] >> t[1] >> t[2]);
            double w = 1;
            if (ok && !(words >> w)) {
                words.clear();
                w = 1;
            }
            file.source.push_back(s);
            file.target.push_back(t);
            file.weights.push_back(w);
        }
        std::string rest;
        if (!ok || (words >> rest)) {
            error = path + ":" + std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace zelt::regtool
