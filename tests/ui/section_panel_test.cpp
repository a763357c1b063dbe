/*
 * Pins the arithmetic and the wording behind edits and steps of the section slab. Two tests work
 * on local values: one turns a shown start and end into a centre and thickness, the other asks
 * whether a plane is level. The two step tests give stepSectionSlab a VrShared of their own and a
 * small made-up cloud, then read both the returned message and the fields that moved. State
 * carries over between the calls of a step test, so its expected numbers hold only in the order
 * written.
 */
#include "ui/section_panel.h"
#include "scene/vr_shared.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelt::ui {
namespace {

// Fills just the frame's normal (elements 8 to 10) and the height of its origin (element 14). The
// normal is stored as given, not brought to unit length, which lets a test pass a length of 2 or
// 1e-12.
WorkPlane planeWithNormal(const char* name, double nx, double ny, double nz, double height)
{
    WorkPlane p;
    p.name = name;
    p.frame[8] = nx;
    p.frame[9] = ny;
    p.frame[10] = nz;
    p.frame[14] = height;
    return p;
}

SectionCloud cloudAt(double baseZ, double extentZ)
{
    SectionCloud c;
    c.present = true;
    c.base[2] = baseZ;
    c.extent[2] = extentZ;
    return c;
}

// Shown values are (c -/+ t/2) * scale + offset; the two ends never come closer than 0.02 and the dragged end
// never pushes the other.
TEST(SectionSlabRange, EndsStayApartAndTheDraggedOneStops)
{
    // The edited end gives way: a start of 105 against an end of 101 stops at 101 - 0.02 = 100.98.
    // With both flags set the end is kept and the start yields, so 5.0 and 4.0 become 3.98 and
    // 4.0.
    struct Case {
        const char* what;
        double scale, offset, start, end;
        bool startChanged, endChanged;
        double wantStart, wantEnd;  // the shown ends after the edit
    } cases[] = {
        {"start dragged past the end", 1, 100, 105.0, 101.0, true, false, 100.98, 101.0},
        {"end dragged below the start", 1, 100, 99.0, 98.0, false, true, 99.0, 99.02},
        {"both typed crossing", 1, 0, 5.0, 4.0, true, true, 3.98, 4.0},
        {"plain move of the end", 1, 0, -0.5, 2.0, false, true, -0.5, 2.0},
        {"downward level plane: scale -1", -1, 50, 49.0, 51.5, true, false, 49.0, 51.5},
    };
    for (const Case& c : cases) {
        float centre = 0, thickness = 1;
        ASSERT_TRUE(applySlabRange(centre, thickness, c.offset, c.scale, c.start, c.end, c.startChanged, c.endChanged))
            << c.what;
        // With scale -1 the lower end of the slab shows as the higher value, hence min and max
        // below. In the last case the centre is -0.25 and the thickness 2.5, so a = -1.5 * -1 + 50
        // = 51.5 and b = 1 * -1 + 50 = 49.
        const double a = (centre - thickness * 0.5) * c.scale + c.offset, b = (centre + thickness * 0.5) * c.scale + c.offset;
        EXPECT_NEAR(std::min(a, b), c.wantStart, 1e-4) << c.what;
        EXPECT_NEAR(std::max(a, b), c.wantEnd, 1e-4) << c.what;
    }
    // A refused edit must leave both values as they were, so they start at numbers that neither
    // call passes in as an end.
    float centre = 3, thickness = 2;
    EXPECT_FALSE(applySlabRange(centre, thickness, 0, 1, 1, 2, false, false)) << "nothing changed";
    EXPECT_FALSE(applySlabRange(centre, thickness, 0, 1, NAN, 2, true, false)) << "a value that is not a number";
    EXPECT_EQ(centre, 3.0f);
    EXPECT_EQ(thickness, 2.0f);
}

TEST(SectionSlabRange, LevelPlanesAreThoseWithAVerticalNormal)
{
    EXPECT_EQ(levelPlaneSign(planeWithNormal("up", 0, 0, 2, 0)), 1);
    EXPECT_EQ(levelPlaneSign(planeWithNormal("down", 0, 0, -1, 0)), -1);
    EXPECT_EQ(levelPlaneSign(planeWithNormal("tilted", 0.1, 0, 1, 0)), 0);
    EXPECT_EQ(levelPlaneSign(planeWithNormal("degenerate", 0, 0, 1e-12, 0)), 0);
}

TEST(SectionSlabStep, AnOffSlabOnlyReportsAndTheAxisSlabStaysOnTheCloud)
{
    VrShared vr;
    const SectionCloud cloud = cloudAt(100.0, 10.0);
    EXPECT_EQ(stepSectionSlab(vr, cloud, +1), "Section slab is off (Section panel > Section slab).");
    EXPECT_EQ(vr.sectionPosM.load(), 0.0f);

    vr.sectionEnabled = 1;
    vr.sectionAxis = 7;  // clamped to Z
    // The position counts from the cloud's base and the clamp acts on the slab's centre: 9.95 +
    // 0.1 stops at the extent of 10, so the centre is at 110 and half the thickness reaches above
    // the cloud.
    vr.sectionPosM = 9.95f;
    vr.sectionThickness = 1.0f;
    vr.sectionStep = 0.1f;
    EXPECT_EQ(stepSectionSlab(vr, cloud, +1), "Section slab: Z from 109.500 to 110.500 m") << "clamped at the top";
    EXPECT_FLOAT_EQ(vr.sectionPosM.load(), 10.0f);
    EXPECT_EQ(stepSectionSlab(vr, cloud, -1), "Section slab: Z from 109.400 to 110.400 m");
    vr.sectionStep = 0.0f;  // raised to the least step
    stepSectionSlab(vr, cloud, -1);
    // The position was 9.9 after the step down, so a zero step still moves the slab by 0.001.
    EXPECT_NEAR(vr.sectionPosM.load(), 9.899f, 1e-4);
}

TEST(SectionSlabStep, PlaneModeMovesTheVisibleSlab)
{
    VrShared vr;
    vr.sectionEnabled = 1;
    vr.sectionRelPlane = 1;
    vr.sectionStep = 0.5f;
    vr.sectionThickness = 2.0f;
    const SectionCloud cloud = cloudAt(0, 10);

    // No plane casts a slab: the active work plane's offset moves, clamped to 50 m.
    vr.sectionPlaneOffset = 49.8f;
    // 49.8 + 0.5 is held at 50, and half of the thickness of 2 on each side gives 49 to 51.
    EXPECT_EQ(stepSectionSlab(vr, cloud, +1), "Section slab: from +49.000 to +51.000 m along the work plane's normal");
    EXPECT_EQ(vr.sectionPlaneOffset.load(), 50.0f);

    vr.workPlanes = {planeWithNormal("Wall", 1, 0, 0, 0), planeWithNormal("Floor", 0, 0, -1, 103.0),
                     planeWithNormal("Roof", 0, 0, 1, 8.0)};
    vr.workPlanes[1].slabOn = 1;
    vr.workPlanes[2].slabOn = 1;
    vr.workPlanes[1].slabThick = 1.0f;
    vr.activePlane = 0;  // its slab is off: the first casting plane moves
    // The offset runs along the normal, so +0.5 on a downward plane at 103 lowers the centre to
    // 102.5.
    EXPECT_EQ(stepSectionSlab(vr, cloud, +1), "Section slab on Floor: Z from 102.000 to 103.000 m")
        << "a downward normal: the start is still the lower elevation";
    EXPECT_EQ(vr.workPlanes[1].slabOffset, 0.5f);
    EXPECT_EQ(vr.workPlanes[2].slabOffset, 0.0f);
    SectionCloud shifted = cloud;
    shifted.origin[2] = 100.0;  // the frame is cloud-relative: the elevation adds the cloud's origin
    EXPECT_EQ(stepSectionSlab(vr, shifted, -1), "Section slab on Floor: Z from 202.500 to 203.500 m");
    EXPECT_EQ(stepSectionSlab(vr, shifted, +1), "Section slab on Floor: Z from 202.000 to 203.000 m");

    vr.workPlanes[0].slabOn = 1;  // now the active plane casts one: it moves
    vr.workPlanes[0].slabThick = 1.0f;
    // One step back from offset 0 puts the centre at -0.5, and the Floor's offset stays where the
    // earlier steps left it.
    EXPECT_EQ(stepSectionSlab(vr, cloud, -1), "Section slab on Wall: from -1.000 to +0.000 m along its normal");
    EXPECT_EQ(vr.workPlanes[0].slabOffset, -0.5f);
    EXPECT_EQ(vr.workPlanes[1].slabOffset, 0.5f);

    // In a project in feet the same steps say feet.
    vr.lengthUnit.store(LengthUnit::usSurveyFoot);
    // The unit changes the label and not the numbers: the step of 0.5 is added unconverted, taking
    // the Wall from -0.5 to 0.
    EXPECT_EQ(stepSectionSlab(vr, cloud, +1), "Section slab on Wall: from -0.500 to +0.500 ft along its normal");
    vr.activePlane = 1;
    EXPECT_EQ(stepSectionSlab(vr, shifted, +1), "Section slab on Floor: Z from 201.500 to 202.500 ft");
    vr.workPlanes = {};
    // With no planes left the shared offset moves again, from the 50 it was clamped to above: 49.5
    // less and plus 1.
    EXPECT_EQ(stepSectionSlab(vr, cloud, -1), "Section slab: from +48.500 to +50.500 ft along the work plane's normal");
    vr.sectionRelPlane = 0;
    vr.sectionPosM = 5.0f;
    EXPECT_EQ(stepSectionSlab(vr, cloud, +1), "Section slab: Z from 4.500 to 6.500 ft");
}

}  // namespace
}  // namespace zelt::ui
