#include <gtest/gtest.h>

#include <cmath>

#include "cad/dxf_export_data.h"
#include "cad/dxf_writer.h"
#include "scene/vr_shared.h"
#include "support/outside_tools.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

// A drawing assembled from the shared state with notes, fills, hatches, objects and dimensions: what the
// program exports every day must pass ezdxf's audit and recovery untouched.
TEST(DxfExport, AssembledDrawingPassesEzdxfAuditAndRecovery)
{
    VrShared shared;
    draw::Drawing& d = shared.drawing;
    const glm::dvec3 up{0, 0, 1};
    d.addText(draw::KindText, d.createPoint({1, 1, 0}), "Caf\xC3\xA9 north", 0.5, 0.5, up, 0, 0.0, "NOTES");
    d.addText(draw::KindMText, d.createPoint({5, 1, 0}), "first line\nsecond line", 0.3, 0.0, {0, 1, 0}, 0, 4.0, "NOTES");
    std::vector<std::uint32_t> square{d.createPoint({0, 0, 0}), d.createPoint({10, 0, 0}), d.createPoint({10, 10, 2}),
                                      d.createPoint({0, 10, 2})};
    std::uint32_t filled = d.addPolyline(square, true, "Slab 1");
    d.findEntity(filled)->fl = 1;
    d.findEntity(filled)->hp = 2;
    d.findEntity(filled)->hs = 0.5f;
    d.findEntity(filled)->ds = 1;
    d.addCircle(d.createPoint({20, 0, 0}), 2.0, up, "Trees");
    d.addSpline({d.createPoint({0, 20, 0}), d.createPoint({3, 24, 0}), d.createPoint({6, 20, 1})}, false, "Kerb");
    d.createPoint({30, 30, 1}, "SURVEY", nullptr, draw::kPointStandalone | draw::kPointColourByLayer);
    draw::Object o;
    o.id = d.takeId();
    draw::setFixedText(o.nm, "Manhole");
    o.pv = {40, 0, 0};
    o.rt = {0, 0, 45};
    o.df = d.addDef("Manhole");
    d.addObjectRecord(o);
    std::uint32_t c = d.addCircle(d.createPoint({40, 0, 0}), 0.6, up, "Drain");
    d.findEntity(c)->ob = o.id;
    Dimension dim;
    dim.a = {0, -2, 0};
    dim.b = {10, -2, 0};
    dim.off = {0, -1, 0};
    shared.dimensions.push_back(dim);

    DxfExportData data = assembleDrawingDxf(shared, true, 0.25);
    ASSERT_FALSE(data.texts.empty());
    ASSERT_FALSE(data.faces.empty());
    ASSERT_EQ(data.inserts.size(), 1u);
    test::TempDir dir;
    const auto path = dir / "assembled.dxf";
    std::string error;
    ASSERT_TRUE(writeDxf(path.string(), data, &error)) << error;
    ZELT_REQUIRE_PYTHON("ezdxf");
    std::string audit;
    EXPECT_TRUE(test::runTool({test::kPython, (test::sourceDir() / "tests/cad/data/dxf/check_written.py").string(),
                               path.string(), "audit-only"},
                              audit, 60000))
        << audit;
}

}  // namespace
}  // namespace zelt
