// Shapes drawn with the headset's tools and exported by the Draw / Edit DXF export pass ezdxf's audit and
// match the placed points: a line, a circle through three points (centre and radius within 1e-6), a polyline.
#include "cad/dxf_drawing_export.h"
#include "scene/vr_shared.h"
#include "support/test_paths.h"
#include "vr/session_record.h"
#include "vr/tool_actions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace zelt {
namespace {

TEST(VrDxfExport, HeadsetShapesPassEzdxfsAuditAndMatchTheirPoints)
{
    VrShared shared;
    VrSession s;
    s.shared = &shared;
    s.handValid = {true, true};
    s.frameScale = 1.0f;
    s.cloudOrigin = {100, 200, 5};
    auto place = [&](const glm::vec3& p) { s.tipWorld[1] = p, vrToolStep(s, 1, 1); };
    shared.drawTool.store(0);
    place({0, 0, 0});
    place({2, 1, 0});
    shared.drawTool.store(2);
    place({1, 0, 0});
    place({0, 1, 0});
    place({-1, 0, 0});  // centre (0, 0, 0) + origin, radius 1
    shared.drawTool.store(6);
    place({3, 0, 0});
    place({4, 0, 0});
    place({4, 1, 0});
    place({4, 1.005f, 0});  // a repeated point finishes it

    const test::TempDir dir;
    const std::string path = (dir.path() / "vr.dxf").string();
    const DrawingDxfExport result = exportDrawingDxf(shared, path, false, 0.25);
    ASSERT_TRUE(result.written) << result.error;
    const std::string script = (dir.path() / "check.py").string();
    std::ofstream(script) << R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print('errors', len(auditor.errors))
for e in doc.modelspace():
    t = e.dxftype()
    if t == 'CIRCLE':
        c = e.dxf.center
        print('circle %.9f %.9f %.9f %.9f' % (c.x, c.y, c.z, e.dxf.radius))
    elif t == 'LINE':
        print('line %.6f %.6f %.6f %.6f' % (e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y))
    elif t in ('LWPOLYLINE', 'POLYLINE'):
        print('polyline', len(list(e.vertices)) if t == 'POLYLINE' else len(e))
    else:
        print('other', t)
)";
    std::string out;
    if (FILE* p = popen(("/usr/bin/python3 " + script + " " + path + " 2>&1").c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        pclose(p);
    }
    if (out.find("No module named") != std::string::npos) GTEST_SKIP() << "python3 with ezdxf is needed";
    EXPECT_NE(out.find("errors 0"), std::string::npos) << out;
    double cx = 0, cy = 0, cz = 0, r = 0;
    const std::size_t at = out.find("circle ");
    ASSERT_NE(at, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + at, "circle %lf %lf %lf %lf", &cx, &cy, &cz, &r), 4) << out;
    // The DXF export may place the drawing (its summary says how); compare relative to the line's start.
    double lx = 0, ly = 0, ex = 0, ey = 0;
    const std::size_t line = out.find("line ");
    ASSERT_NE(line, std::string::npos) << out;
    ASSERT_EQ(std::sscanf(out.c_str() + line, "line %lf %lf %lf %lf", &lx, &ly, &ex, &ey), 4);
    EXPECT_NEAR(ex - lx, 2.0, 1e-6);
    EXPECT_NEAR(ey - ly, 1.0, 1e-6);
    EXPECT_NEAR(cx - lx, 0.0, 1e-6) << "the circle's centre is the line's start";
    EXPECT_NEAR(cy - ly, 0.0, 1e-6);
    EXPECT_NEAR(r, 1.0, 1e-6);
    EXPECT_NE(out.find("polyline 3"), std::string::npos) << out;
}

}  // namespace
}  // namespace zelt
