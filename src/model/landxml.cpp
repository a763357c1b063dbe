/*
 * Turns triangulated surfaces into one XML text in memory and hands it to the file writer only
 * when it is complete. exportLandXml checks and counts the surfaces first, because landXmlDocument
 * writes whatever triangle indices it is given. Names go through landXmlEscape on their way into
 * the text and coordinate triples through appendPoint, which settles the axis order. Nothing is
 * kept between calls.
 */
#include "model/landxml.h"

#include "core/refusal.h"
#include "core/utf8.h"
#include "model/mesh_exchange_file.h"
#include "model/mesh_exchange_text.h"
#include "platform/local_time.h"

namespace zelt {

namespace {

void appendPoint(std::string& out, const double* p)
{
    appendFixedDigits(out, p[1], 6);
    out += ' ';
    appendFixedDigits(out, p[0], 6);
    out += ' ';
    appendFixedDigits(out, p[2], 6);
}

}  // namespace

std::string landXmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // Below 0x20 only tab, line feed and carriage return are legal in XML 1.0; the
                // other control bytes vanish without a replacement.
                if (u >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
            }
            ++i;
            continue;
        }
        // A length of 0 marks a byte that starts no valid sequence. Only that one byte is replaced
        // and the scan resumes at the next, so valid text after it survives.
        const std::size_t n = utf8Length(text, i);
        if (n == 0) {
            appendUtf8(out, 0xFFFD);
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string landXmlDocument(const std::vector<LandXmlSurface>& surfaces, const std::string& projectName,
                            const std::string& date, const std::string& time, const CoordinateSystem& system)
{
    std::string x;
    x.reserve(1u << 20);
    x += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    x += "<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" version=\"1.2\" date=\"" + date +
         "\" time=\"" + time + "\">\n";
    x += " <Units>\n";
    // The horizontal unit alone picks the element. The two feet must stay distinct: they differ by
    // about 2 parts in a million, some 4 feet at a coordinate of 2,000,000.
    const bool usFeet = system.horizontal == LengthUnit::usSurveyFoot;
    if (usFeet || system.horizontal == LengthUnit::foot) {
        // A site in feet declared as metres would be read at 3.28 times its size.
        x += std::string("  <Imperial areaUnit=\"squareFoot\" linearUnit=\"") + (usFeet ? "USSurveyFoot" : "foot") +
             "\" volumeUnit=\"cubicFeet\" temperatureUnit=\"fahrenheit\" pressureUnit=\"inHG\"/>\n";
    } else {
        x += "  <Metric areaUnit=\"squareMeter\" linearUnit=\"meter\" volumeUnit=\"cubicMeter\" "
             "temperatureUnit=\"celsius\" pressureUnit=\"milliBars\"/>\n";
    }
    x += " </Units>\n";
    if (!system.empty()) {
        x += " <CoordinateSystem name=\"" + landXmlEscape(system.name) + "\"";
        // A code whose unit the file's coordinates are not in would have a reader take the code's unit.
        if (const int code = writtenEpsgOf(system); code != 0) x += " epsgCode=\"" + std::to_string(code) + "\"";
        x += " ogcWktCode=\"" + landXmlEscape(prjTextOf(system)) + "\"/>\n";
    }
    if (!projectName.empty()) x += " <Project name=\"" + landXmlEscape(projectName) + "\"/>\n";
    x += " <Application name=\"ZELTA\" desc=\"ZELTA point cloud CAD\" version=\"2.0\"/>\n";
    x += " <Surfaces>\n";
    for (const LandXmlSurface& s : surfaces) {
        x += "  <Surface name=\"" + landXmlEscape(s.name) + "\">\n";
        // Whole segments only: 13 values give 2, and the last value is ignored. With none, the
        // SourceData element is left out.
        const std::size_t segments = s.breaklines.size() / 6;
        if (segments > 0) {
            x += "   <SourceData>\n    <Breaklines>\n";
            for (std::size_t k = 0; k < segments; ++k) {
                x += "     <Breakline brkType=\"standard\">\n      <PntList3D>";
                appendPoint(x, &s.breaklines[6 * k]);
                x += ' ';
                appendPoint(x, &s.breaklines[6 * k + 3]);
                x += "</PntList3D>\n     </Breakline>\n";
            }
            x += "    </Breaklines>\n   </SourceData>\n";
        }
        x += "   <Definition surfType=\"TIN\">\n    <Pnts>\n";
        const std::size_t points = s.points.size() / 3;
        for (std::size_t k = 0; k < points; ++k) {
            x += "     <P id=\"" + std::to_string(k + 1) + "\">";
            appendPoint(x, &s.points[3 * k]);
            x += "</P>\n";
        }
        x += "    </Pnts>\n    <Faces>\n";
        // Indices become the 1-based ids written above. Adding 1ull widens the sum to 64 bits, so
        // the largest 32-bit index cannot wrap to 0.
        for (std::size_t t = 0; t + 2 < s.triangles.size(); t += 3)
            x += "     <F>" + std::to_string(s.triangles[t] + 1ull) + " " + std::to_string(s.triangles[t + 1] + 1ull) +
                 " " + std::to_string(s.triangles[t + 2] + 1ull) + "</F>\n";
        x += "    </Faces>\n   </Definition>\n  </Surface>\n";
    }
    x += " </Surfaces>\n</LandXML>\n";
    return x;
}

bool exportLandXml(const std::string& path, const std::vector<LandXmlSurface>& surfaces, const std::string& projectName,
                   LandXmlStats* stats, std::string* error, const CoordinateSystem& system)
{
    if (surfaces.empty()) return refuse(error, "nothing to export");
    // Counted apart from the caller's stats, which are filled only after the write succeeds and
    // stay untouched on any refusal.
    LandXmlStats counts;
    for (const LandXmlSurface& s : surfaces) {
        const std::size_t points = s.points.size() / 3;
        if (points < 3 || s.triangles.size() < 3) return refuse(error, "surface '" + s.name + "' has no triangles");
        // An index equal to the point count is already out of range; it would name a point id that
        // the document does not hold.
        for (std::uint32_t i : s.triangles)
            if (i >= points) return refuse(error, "triangle index out of range");
        ++counts.surfaces;
        counts.points += std::uint32_t(points);
        counts.triangles += std::uint32_t(s.triangles.size() / 3);
        counts.breaklines += std::uint32_t(s.breaklines.size() / 6);
    }
    const std::string document =
        landXmlDocument(surfaces, projectName, platform::localTimeText("%Y-%m-%d"), platform::localTimeText("%H:%M:%S"),
                        system);
    if (!writeExchangeFile(path, document, error)) return false;
    if (stats) *stats = counts;
    return true;
}

}  // namespace zelt
