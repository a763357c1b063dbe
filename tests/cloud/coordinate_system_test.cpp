// The coordinate systems the cloud load reads from a LAS file's GeoTIFF keys and WKT, through the loader the
// program opens files with, checked against GDAL where it reads the same records.
#include "cloud/cloud_loader.h"
#include "cloud/coordinate_system.h"
#include "cloud/las_reader_testfile.h"
#include "cloud/octree/octree_paths.h"
#include "cloud/outside_python.h"
#include "platform/utf8_path.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>

namespace zelt {
namespace {

// The records of a GeoTIFF key directory: short keys, keys into the doubles, and text keys (each text ends
// with "|" as writers end them).
struct KeySet {
    std::map<std::uint16_t, std::uint16_t> shorts;
    std::map<std::uint16_t, double> doubles;
    std::map<std::uint16_t, std::string> texts;

    std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> records() const
    {
        std::vector<std::uint16_t> dir = {1, 1, 0, std::uint16_t(shorts.size() + doubles.size() + texts.size())};
        std::vector<std::uint8_t> values, ascii;
        for (const auto& [id, v] : shorts) dir.insert(dir.end(), {id, 0, 1, v});
        for (const auto& [id, v] : doubles) {
            dir.insert(dir.end(), {id, 34736, 1, std::uint16_t(values.size() / 8)});
            values.resize(values.size() + 8);
            std::memcpy(values.data() + values.size() - 8, &v, 8);
        }
        for (const auto& [id, t] : texts) {
            dir.insert(dir.end(), {id, 34737, std::uint16_t(t.size() + 1), std::uint16_t(ascii.size())});
            ascii.insert(ascii.end(), t.begin(), t.end());
            ascii.push_back('|');
        }
        std::vector<std::uint8_t> keys(dir.size() * 2);
        std::memcpy(keys.data(), dir.data(), keys.size());
        std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> out = {{34735, keys}};
        if (!values.empty()) out.emplace_back(34736, values);
        if (!ascii.empty()) out.emplace_back(34737, ascii);
        return out;
    }
};

// Opens a LAS of three points and the given projection records as the program does.
struct Opened {
    std::shared_ptr<LoadedOctree> cloud;
    std::string text, note;
};

Opened openLas(const std::filesystem::path& path,
               std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> records)
{
    test::octfiles::TestLas las;
    las.points.resize(3);
    las.projectionRecords = std::move(records);
    test::octfiles::writeTestLas(path, las);
    Loader loader;
    LoadRequest request;
    request.path = utf8Of(path);
    loader.run(request, {});
    return {loader.result, loader.text(), loader.result ? loader.result->coordinateNote : std::string()};
}

// A projected system by its parameters alone, as the keys of a user-defined projection give it.
KeySet userDefined(std::uint16_t method, std::uint16_t unit, std::map<std::uint16_t, double> parameters)
{
    KeySet k;
    k.shorts = {{1024, 1}, {3072, 32767}, {3074, 32767}, {3075, method}, {3076, unit}};
    k.doubles = std::move(parameters);
    return k;
}

// Each kind of projection the keys give by parameters is built by PROJ: GDAL finds the system read to be the
// EPSG system the parameters were taken from, in its unit.
TEST(CoordinateSystemOfKeys, AProjectionByItsParametersIsTheEpsgSystemItWasTakenFrom)
{
    struct Case {
        const char* what;
        int epsg;
        KeySet keys;
        LengthUnit unit;
        const char* name = "unnamed";
    };
    std::vector<Case> cases;
    {
        // NAD83(HARN) / New Mexico Central (ftUS), its geographic system by code, the false easting in feet.
        KeySet k = userDefined(1, 9003, {{3081, 31}, {3080, -106.25}, {3092, 0.9999}, {3082, 1640416.667}, {3083, 0}});
        k.shorts[2048] = 4152;
        cases.push_back({"transverse Mercator", 2903, k, LengthUnit::usSurveyFoot});
    }
    {
        // RGF93 v1 / Lambert-93 on its datum by code, the origin under the false-origin keys.
        KeySet k = userDefined(8, 9001, {{3078, 49}, {3079, 44}, {3085, 46.5}, {3084, 3}, {3086, 700000},
                                         {3087, 6600000}});
        k.shorts[2048] = 32767;
        k.shorts[2050] = 6171;
        cases.push_back({"Lambert conformal conic, two parallels", 2154, k, LengthUnit::metre});
    }
    {
        // JAD69 / Jamaica National Grid.
        KeySet k = userDefined(9, 9001, {{3081, 18}, {3080, -77}, {3092, 1}, {3082, 250000}, {3083, 150000}});
        k.shorts[2048] = 4242;
        cases.push_back({"Lambert conformal conic, one parallel", 24200, k, LengthUnit::metre});
    }
    {
        // NAD83 / Conus Albers on its datum, the origin under the natural-origin keys some writers use.
        KeySet k = userDefined(11, 9001, {{3078, 29.5}, {3079, 45.5}, {3081, 23}, {3080, -96}, {3082, 0}, {3083, 0}});
        k.shorts[2050] = 6269;
        k.texts[3073] = "NAD83 / Conus Albers";
        cases.push_back({"Albers equal area", 5070, k, LengthUnit::metre, "NAD83 / Conus Albers"});
    }
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Opened opened = openLas(dir / (std::to_string(c.epsg) + ".las"), c.keys.records());
        ASSERT_NE(opened.cloud, nullptr) << opened.text;
        const CoordinateSystem& system = opened.cloud->coordinateSystem;
        EXPECT_EQ(opened.note, "");
        ASSERT_FALSE(system.empty()) << opened.text;
        EXPECT_EQ(system.horizontal, c.unit);
        EXPECT_EQ(system.name, c.name);
        std::string said;
        ZELT_RUN_OUTSIDE("epsg_same.py", (std::vector<std::string>{std::to_string(c.epsg)}), prjTextOf(system), said,
                         "GDAL's python bindings");
        char metres[40];
        std::snprintf(metres, sizeof metres, "%.17g", c.unit == LengthUnit::usSurveyFoot ? 1200.0 / 3937.0 : 1.0);
        EXPECT_EQ(said.substr(0, 5), "same ") << said;
        EXPECT_NEAR(std::stod(said.substr(said.rfind(' ') + 1)), std::stod(metres), 1e-12) << said;
    }
}

// The WKT of a projected system in metres, with `unit` and `authority` closing it.
std::string wktWith(const std::string& name, const std::string& unit, const std::string& authority)
{
    return "PROJCS[\"" + name + "\",GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
           "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
           "PARAMETER[\"latitude_of_origin\",0],PARAMETER[\"central_meridian\",15],PARAMETER[\"scale_factor\",0.9996],"
           "PARAMETER[\"false_easting\",500000],PARAMETER[\"false_northing\",0]," + unit + authority + "]";
}

std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> wktRecord(const std::string& wkt)
{
    std::vector<std::uint8_t> bytes(wkt.begin(), wkt.end());
    bytes.push_back(0);
    return {{2112, bytes}};
}

// Codes and units that name nothing real are refused with their value; a WKT system with one opens without a
// system, a vertical unit that is no length leaves the horizontal system alone.
TEST(CoordinateSystemOfKeys, OddCodesAndUnitsAreRefusedByName)
{
    const std::string metre = "UNIT[\"metre\",1]";
    KeySet degreesHigh;
    degreesHigh.shorts = {{1024, 1}, {3072, 2903}, {4096, 5703}, {4099, 9102}};
    const struct {
        const char* what;
        std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>> records;
        const char* says;
        int epsg;  // of the system kept; 0: none
    } cases[] = {
        {"a 20-digit code", wktRecord(wktWith("a", metre, ",AUTHORITY[\"EPSG\",\"12345678901234567890\"]")),
         "its EPSG code 12345678901234567890 is not one of 1 to 32766", 0},
        {"a negative code", wktRecord(wktWith("b", metre, ",AUTHORITY[\"EPSG\",\"-5\"]")),
         "its EPSG code -5 is not one of 1 to 32766", 0},
        {"a unit of factor 0", wktRecord(wktWith("c", "UNIT[\"foot\",0]", "")),
         "its linear unit \"foot\" has the factor 0, which is no length", 0},
        {"a unit of negative factor", wktRecord(wktWith("d", "UNIT[\"foot\",-0.3048]", "")),
         "its linear unit \"foot\" has the factor -0.3048, which is no length", 0},
        {"heights in degrees", degreesHigh.records(),
         "its GeoTIFF vertical unit is refused (the unit EPSG 9102 (degree) is no length); only the horizontal "
         "system is read",
         2903},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Opened opened = openLas(dir / "odd.las", c.records);
        ASSERT_NE(opened.cloud, nullptr) << opened.text;
        const CoordinateSystem& system = opened.cloud->coordinateSystem;
        EXPECT_EQ(system.epsg, c.epsg);
        EXPECT_EQ(system.empty(), c.epsg == 0);
        EXPECT_EQ(system.verticalUnit, "");
        EXPECT_NE(opened.note.find(c.says), std::string::npos) << opened.note;
        EXPECT_NE(opened.text.find(c.says), std::string::npos) << "the open's warnings: " << opened.text;
        std::filesystem::remove_all(octreePathFor(dir / "odd.las"));
    }
}

// A system named in another code page keeps the octree's "metadata.json" UTF-8, as JSON must be, and shows the
// same name when the cloud opens again from its octree.
TEST(CoordinateSystemOfKeys, ANameThatIsNoUtf8KeepsTheMetadataValid)
{
    test::TempDir dir;
    const Opened first = openLas(dir / "named.las", wktRecord(wktWith("Zone \xFF", "UNIT[\"metre\",1]", "")));
    ASSERT_NE(first.cloud, nullptr) << first.text;
    EXPECT_EQ(first.cloud->coordinateSystem.name, "Zone \xEF\xBF\xBD");
    std::string wkt;
    ZELT_RUN_OUTSIDE("json_value.py",
                     (std::vector<std::string>{(octreePathFor(dir / "named.las") / "metadata.json").string(), "coordinateSystem"}),
                     "", wkt, "Python's json module");
    EXPECT_NE(wkt.find("Zone \xEF\xBF\xBD"), std::string::npos) << wkt;
    Loader again;
    LoadRequest request;
    request.path = utf8Of(dir / "named.las");
    again.run(request, {});
    ASSERT_NE(again.result, nullptr) << again.text();
    EXPECT_EQ(again.result->coordinateSystem.name, first.cloud->coordinateSystem.name);
}

}  // namespace
}  // namespace zelt
