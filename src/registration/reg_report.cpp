/*
 * Builds the whole report in memory as one string, then writes it to disk in a separate step. Each
 * section's header is a literal, with the twelve matrix columns appended by a helper, and the row
 * code below it must emit its fields in exactly that order. A column added to a header therefore
 * needs its value at the same place in the row. Numbers carry fixed decimals, and names, paths,
 * errors and the solve note go through the quoting function.
 */
#include "registration/reg_report.h"

#include <cstdio>

#include "core/append_format.h"
#include "platform/atomic_file.h"

namespace zelt {

namespace {

void appendMatrixHeader(std::string& out, char letter)
{
    // Names run row by row, m00 to m03 first, so the values must be written in that order too.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) appendFormat(out, ",%c%d%d", letter, r, c);
}

}  // namespace

std::string csvQuoted(const std::string& text)
{
    std::string q = "\"";
    for (char c : text) {
        // The extra quote goes in before the original: a"b becomes "a""b". Commas and line breaks
        // pass unchanged, held inside the outer quotes.
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

std::string registrationReportText(const std::vector<ReportCloud>& clouds, const std::vector<ReportPair>& pairs,
                                   const std::string& solveNote)
{
    std::string out = "[clouds]\nindex,name,path,picked,fixed,state,comp,station_x,station_y,station_z,origin_x,origin_y,origin_z";
    appendMatrixHeader(out, 'm');
    out += '\n';
    for (std::size_t i = 0; i < clouds.size(); ++i) {
        const ReportCloud& c = clouds[i];
        // State 33 splits into low bits 1, "fixed", and cluster 2; without a state the row shows
        // "-" and -1.
        const int low = c.state & 15;
        const char* state = !c.hasState ? "-" : low == 1 ? "fixed" : low == 2 ? "solved" : low == 4 ? "suspect" : "unconnected";
        appendFormat(out, "%zu,", i);
        out += csvQuoted(c.name) + "," + csvQuoted(c.path);
        appendFormat(out, ",%d,%d,%s,%d", int(c.picked), int(c.fixed), state, c.hasState ? (c.state >> 4) : -1);
        if (c.hasStation)
            appendFormat(out, ",%.3f,%.3f,%.3f", c.station[0], c.station[1], c.station[2]);
        else
            out += ",,,";
        appendFormat(out, ",%.6f,%.6f,%.6f", c.origin[0], c.origin[1], c.origin[2]);
        // The pose is column-major, so 4 * col + r picks the values in the header's row order.
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 4; ++col) appendFormat(out, ",%.9f", c.pose[std::size_t(4 * col + r)]);
        out += '\n';
    }
    out += "[pairs]\nA,B,overlap,status,ok,confident,rmse_m,fitness,margin,violation,rot_deg,trans_m,accepted,used,"
           "residual_m,residual_deg,error,move_m,station_dist_m,graph_dropped,fit_struct,condT,condR,land_m,rot_orig_deg";
    appendMatrixHeader(out, 'w');
    out += '\n';
    for (const ReportPair& row : pairs) {
        // The pointer is dereferenced unchecked, so every row needs its pair set.
        const RegPair& p = *row.pair;
        const PairResult& r = p.result;
        out += csvQuoted(row.nameA) + "," + csvQuoted(row.nameB);
        appendFormat(out, ",%.4f,%d,%d,%d,%.6f,%.4f,%.4f,%.4f,%.4f,%.4f,%d,%d,%.6f,%.5f,", p.overlap, p.status, int(r.ok),
               int(r.confident), r.rmse_m, r.fitness, r.margin, r.violation, r.rot_deg, r.trans_m, int(row.accepted),
               int(p.used), p.residual_m, p.residual_deg);
        out += csvQuoted(r.error);
        // The unmeasured landing distance, 1e9, is written as -1.
        appendFormat(out, ",%.4f,%.3f,%d,%.4f,%.5f,%.5f,%.3f,%.3f", p.move_m, p.station_dist_m, int(p.graph_dropped),
               r.fit_struct, r.condT, r.condR, p.land_m >= 1e8 ? -1.0 : p.land_m, p.rot_orig_deg);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) appendFormat(out, ",%.9f", r.pose.r[std::size_t(3 * i + j)]);
            appendFormat(out, ",%.9f", r.pose.t[std::size_t(i)]);
        }
        out += '\n';
    }
    out += "[solve]\n" + csvQuoted(solveNote) + "\n";
    return out;
}

bool writeRegistrationReport(const std::string& path, const std::string& text, std::string& error)
{
    platform::AtomicFileWriter writer(path);
    // Stops at the first failing step, so commit runs only after a complete write.
    return writer.open(error) && writer.write(text, error) && writer.commit(error);
}

}  // namespace zelt
