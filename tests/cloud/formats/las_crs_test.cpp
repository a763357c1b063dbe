/*
 * Follows a LAS file's coordinate system from the file's records to the places that keep or state
 * it. Some tests hand GeoTIFF keys or WKT straight to coordinateSystemOfRecords, others write a
 * one-point LAS file and read it back from disk. Further tests carry the system through the octree
 * build, the loaded cloud, the project pack, an export and the streamed writer. A record that
 * cannot be read must give an empty system and a note, never a failed build. The tests on real
 * tiles are skipped when the tiles are absent.
 */
#include "cloud/formats/las_crs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "cloud/formats/las_export.h"
#include "cloud/formats/las_writer_stream.h"
#include "cloud/octree/octree_builder.h"
#include "cloud/octree/octree_format.h"
#include "cloud/octree/octree_load.h"
#include "cloud/octree/octree_paths.h"
#include "cloud/las_reader_testfile.h"
#include "cloud/pack/pack_test_data.h"
#include "cloud/pack/pack_reader.h"
#include "cloud/pack/pack_writer.h"
#include "cloud/octree/octree_source.h"
#include "cloud/outside_python.h"
#include "platform/file.h"
#include "support/test_paths.h"

namespace zelt {
namespace {

// Lays the values out one after another, two bytes each in the machine's own byte order, as the
// raw bytes of a key directory.
std::vector<std::uint8_t> shorts(std::initializer_list<std::uint16_t> values)
{
    std::vector<std::uint8_t> b(values.size() * 2);
    std::size_t i = 0;
    for (std::uint16_t v : values) std::memcpy(b.data() + 2 * i++, &v, 2);
    return b;
}

// The same for the record of doubles, eight bytes a value, which keys refer to by index.
std::vector<std::uint8_t> doubles(std::initializer_list<double> values)
{
    std::vector<std::uint8_t> b(values.size() * 8);
    std::size_t i = 0;
    for (double v : values) std::memcpy(b.data() + 8 * i++, &v, 8);
    return b;
}

// The projected system EPSG 2903 as GeoTIFF keys give it, with a vertical system in US survey feet.
LasProjectionRecords keysOf2903()
{
    LasProjectionRecords r;
    r.hasKeys = true;
    // The directory opens with four shorts, the last of which is the number of keys, here 4. Each
    // key then takes four shorts: its id, where its value lies, how many values there are, and the
    // value or an index. A 0 in the second place means that the value stands in the key itself, so
    // 3072, 0, 1, 2903 gives the code 2903 directly. Changing the keys means changing the count as
    // well.
    r.keys = shorts({1, 1, 0, 4, 1024, 0, 1, 1, 3072, 0, 1, 2903, 4096, 0, 1, 5703, 4099, 0, 1, 9003});
    return r;
}

// The end expected of the notes below: whatever the damage, the user is told that the cloud still
// opens.
const std::string kTail = "; the cloud opens without a coordinate system.";

TEST(LasCoordinateSystem, KeysNameTheSystemItsCodeAndBothUnits)
{
    // The second argument is the file name that a note would begin with; with sound records the
    // note stays empty.
    const LasCoordinateSystem read = coordinateSystemOfRecords(keysOf2903(), "a.las");
    EXPECT_EQ(read.note, "");
    EXPECT_EQ(read.system.epsg, 2903);
    EXPECT_NE(read.system.name.find("New Mexico Central"), std::string::npos) << read.system.name;
    EXPECT_EQ(read.system.horizontalUnit, "US survey foot");
    EXPECT_EQ(read.system.horizontal, LengthUnit::usSurveyFoot);
    EXPECT_EQ(read.system.verticalUnit, "US survey foot");
}

TEST(LasCoordinateSystem, DamagedRecordsAreNamedAndIgnored)
{
    struct Case {
        const char* what;
        LasProjectionRecords records;
        const char* says;
    };
    std::vector<Case> cases;
    {
        LasProjectionRecords r;  // five keys promised, one held
        r.hasKeys = true;
        r.keys = shorts({1, 1, 0, 5, 3072, 0, 1, 2903});
        cases.push_back({"counts past the directory", r, "its GeoTIFF key directory lists 5 keys but its record holds 1"});
    }
    {
        LasProjectionRecords r = keysOf2903();  // a key into the doubles beyond the two held
        // The last key asks for one value at index 2 of the doubles, while the two held have the
        // indexes 0 and 1.
        r.keys = shorts({1, 1, 0, 2, 3072, 0, 1, 2903, 2057, 34736, 1, 2});
        r.doubles = doubles({6378137.0, 298.257});
        cases.push_back({"key past the doubles", r, "its GeoTIFF key 2057 points past the record of doubles"});
    }
    {
        LasProjectionRecords r = keysOf2903();
        // The last key asks for 40 characters from index 0, and the text record holds 3 bytes.
        r.keys = shorts({1, 1, 0, 2, 3072, 0, 1, 2903, 1026, 34737, 40, 0});
        r.ascii = {'a', '|', 0};
        cases.push_back({"key past the text", r, "its GeoTIFF key 1026 points past the record of text"});
    }
    {
        LasProjectionRecords r;
        r.hasWkt = true;
        // The brackets are never closed, so the text already fails as WKT, before any question of
        // which system it means.
        r.wkt = "PROJCS[\"broken\",GEOGCS[";
        cases.push_back({"WKT PROJ cannot parse", r, "its WKT coordinate system cannot be read: PROJ cannot parse its WKT"});
    }
    {
        LasProjectionRecords r;
        r.hasKeys = true;
        // The directory itself is well formed here; the fault lies in the code, which has to be
        // looked up in PROJ to be noticed.
        r.keys = shorts({1, 1, 0, 2, 1024, 0, 1, 1, 3072, 0, 1, 29999});
        cases.push_back({"unknown EPSG code", r, "PROJ knows no coordinate system EPSG 29999"});
    }
    {
        LasProjectionRecords r = keysOf2903();
        // The keys are the readable ones of EPSG 2903. The flag alone contradicts them, and the
        // contradiction is enough to drop the system instead of choosing one of the two.
        r.wktFlag = true;
        cases.push_back({"WKT flag over GeoTIFF keys", r,
                         "its header says the coordinate system is given as WKT, but the file holds GeoTIFF keys"});
    }
    for (const Case& c : cases) {
        const LasCoordinateSystem read = coordinateSystemOfRecords(c.records, "d.las");
        EXPECT_TRUE(read.system.empty()) << c.what;
        // Searching backwards from position 0 can match at the start alone, so this asks whether
        // the note begins with the file name.
        EXPECT_EQ(read.note.rfind("d.las: ", 0), 0u) << c.what << ": " << read.note;
        EXPECT_NE(read.note.find(c.says), std::string::npos) << c.what << ": " << read.note;
        EXPECT_NE(read.note.find(kTail), std::string::npos) << c.what << ": " << read.note;
    }
}

// A LAS 1.4 file of one point whose WKT lies in an extended record after the points.
std::vector<std::uint8_t> lasWithExtendedWkt(const std::string& wkt, bool wktFlag)
{
    test::octfiles::TestLas las;
    las.versionMinor = 4;
    las.format = 6;
    las.points.resize(1);
    std::vector<std::uint8_t> b = test::octfiles::testLasBytes(las);
    // The field at byte 6 holds the header's global flags, and 0x10 is the bit that says the
    // system is given as WKT.
    if (wktFlag) test::octfiles::putLe<std::uint16_t>(b, 6, 0x10);
    // The header gives the start of the first extended record at byte 235 and their number at byte
    // 243. The record is appended directly after the points, so the present size is its start;
    // this must be stored before anything is inserted.
    test::octfiles::putLe<std::uint64_t>(b, 235, b.size());
    test::octfiles::putLe<std::uint32_t>(b, 243, 1);
    // The record's header takes 60 bytes: 2 reserved, 16 for the user id, 2 for the record id, 8
    // for the length and 32 for a description. Starting from zeros leaves the description empty.
    std::vector<std::uint8_t> e(60, 0);
    // Copies 15 characters into the 16-byte user id, so its last byte remains the terminating
    // zero.
    std::memcpy(e.data() + 2, "LASF_Projection", 15);
    test::octfiles::putLe<std::uint16_t>(e, 18, 2112);
    // The length includes the zero that is pushed after the text at the end; the two must agree,
    // or the record would end short of its bytes.
    test::octfiles::putLe<std::uint64_t>(e, 20, wkt.size() + 1);
    b.insert(b.end(), e.begin(), e.end());
    b.insert(b.end(), wkt.begin(), wkt.end());
    b.push_back(0);
    return b;
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // Binary mode, because on Windows a text stream would turn a byte of 10 into two and shift all
    // the offsets after it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(LasCoordinateSystem, ExtendedWktRecordIsRead)
{
    test::TempDir dir;
    CoordinateSystem utm;
    std::string why;
    // Turns the code into a full system, whose WKT is then stored in the file. Reading 32633 back
    // means that the code was recovered from that text.
    ASSERT_TRUE(coordinateSystemFromText("EPSG:32633", utm, why)) << why;
    writeBytes(dir / "e.las", lasWithExtendedWkt(utm.wkt, true));
    const LasCoordinateSystem read = readLasCoordinateSystem(dir / "e.las");
    EXPECT_EQ(read.note, "");
    EXPECT_EQ(read.system.epsg, 32633);
    EXPECT_EQ(read.system.horizontal, LengthUnit::metre);
}

// A damaged record leaves the cloud's build and load as they were, without a system; a readable one travels
// in "metadata.json" into the loaded cloud.
TEST(LasCoordinateSystem, BuildKeepsTheSystemAndOpensDespiteADamagedOne)
{
    test::TempDir dir;
    CoordinateSystem utm;
    std::string why;
    ASSERT_TRUE(coordinateSystemFromText("EPSG:32633", utm, why)) << why;
    writeBytes(dir / "good.las", lasWithExtendedWkt(utm.wkt, true));
    writeBytes(dir / "bad.las", lasWithExtendedWkt("GEOGCS[nonsense", true));
    // Both files take the same path, and the build and the load are asserted for both, so the
    // damaged record may change the note and the system but not the outcome.
    for (const char* name : {"good", "bad"}) {
        const std::string folder = (dir / (std::string(name) + ".octree")).string();
        OctreeBuildStats stats;
        std::string error;
        ASSERT_TRUE(buildOctree((dir / (std::string(name) + ".las")).string(), folder, nullptr, &stats, &error)) << error;
        LoadedOctree cloud;
        ASSERT_TRUE(loadOctreeAt(folder, 20, 1000, &cloud, &error, {}, nullptr, nullptr)) << error;
        if (std::string(name) == "good") {
            EXPECT_EQ(stats.coordinateNote, "");
            EXPECT_EQ(cloud.coordinateSystem.epsg, 32633);
        } else {
            // The note is how the build reports the damage: error belongs to builds that fail, and
            // this one succeeds.
            EXPECT_NE(stats.coordinateNote.find("cannot be read"), std::string::npos) << stats.coordinateNote;
            EXPECT_TRUE(cloud.coordinateSystem.empty());
            std::string metadata;
            ASSERT_TRUE(platform::readWholeFile(std::filesystem::path(folder) / "metadata.json", metadata, error));
            // The key must be missing altogether; an empty entry in the metadata would fail here
            // too.
            EXPECT_EQ(metadata.find("coordinateSystem"), std::string::npos);
        }
    }
}

// The project pack keeps the cloud's system with its files: a cloud loaded from the pack states it.
TEST(LasCoordinateSystem, ThePackKeepsTheSystem)
{
    test::TempDir dir;
    CoordinateSystem utm;
    std::string error;
    ASSERT_TRUE(coordinateSystemFromText("EPSG:32633", utm, error)) << error;
    writeBytes(dir / "c.las", lasWithExtendedWkt(utm.wkt, true));
    ASSERT_TRUE(buildOctree((dir / "c.las").string(), (dir / "c.octree").string(), nullptr, nullptr, &error)) << error;
    std::vector<std::pair<std::string, std::string>> files;
    // The files are read into memory under their plain names, so the pack is made from the
    // octree's own bytes, with the system inside "metadata.json".
    for (const char* name : {"metadata.json", "hierarchy.bin", "points.bin", "class.bin"})
        files.emplace_back(name, test::readFile(dir / "c.octree" / name));
    pack::PackWriter w;
    pack::Toc toc;
    pack::CloudEntry e;
    e.name = "scan";
    const std::string path = (dir / "p.zelta").string();
    ASSERT_TRUE(w.create(path, &error)) << error;
    ASSERT_TRUE(test::putCloudFiles(w, e, files, &error)) << error;
    // The table of contents takes a copy of the entry, so it is added after putCloudFiles has
    // worked on it; commit then writes the table.
    toc.clouds.push_back(e);
    ASSERT_TRUE(w.commit(toc, &error)) << error;
    auto pf = pack::PackFile::open(path, &error);
    ASSERT_TRUE(pf) << error;
    LoadedOctree cloud;
    // Loads from the pack, not from the folder, which still exists beside it; the system can
    // therefore come from the packed files alone.
    ASSERT_TRUE(loadOctree(OctreeSource::forPack(pf, pf->toc.clouds[0]), 20, 1000000, &cloud, &error, {}, nullptr,
                           nullptr))
        << error;
    EXPECT_EQ(cloud.coordinateSystem.epsg, 32633);
}

TEST(LasCoordinateSystem, OutsideTilesStateTheirSystems)
{
    ZELT_REQUIRE_FIXTURES();
    const auto folder = test::fixturesDir() / "outside";
    // The tiles may be absent on a machine, and then the test is skipped instead of failing.
    if (!std::filesystem::exists(folder / "4_6_crop.las")) GTEST_SKIP() << "the outside tiles are not in " << folder;
    struct Case {
        const char* file;
        const char* nameHas;  // "" for a file without a system
        int epsg;
        const char* horizontalUnit;
        LengthUnit unit;
        const char* verticalUnit;
    };
    // The first tile has a name and a unit but no EPSG code, so a code of 0 does not mean that
    // there is no system. The last tile has none at all, and its empty note shows that a missing
    // system is not treated as damage.
    const Case cases[] = {
        {"autzen_trim.las", "Lambert_Conformal_Conic", 0, "foot", LengthUnit::foot, ""},
        {"4_6_crop.las", "New Mexico Central", 2903, "US survey foot", LengthUnit::usSurveyFoot, "US survey foot"},
        {"sample_c.las", "", 0, "", LengthUnit::unstated, ""},
    };
    for (const Case& c : cases) {
        const LasCoordinateSystem read = readLasCoordinateSystem(folder / c.file);
        EXPECT_EQ(read.note, "") << c.file;
        EXPECT_EQ(read.system.empty(), std::string(c.nameHas).empty()) << c.file;
        // An empty nameHas is found in any string, so for the tile without a system this check
        // says nothing; the one on empty() above decides there.
        EXPECT_NE(read.system.name.find(c.nameHas), std::string::npos) << c.file << ": " << read.system.name;
        EXPECT_EQ(read.system.epsg, c.epsg) << c.file;
        EXPECT_EQ(read.system.horizontalUnit, c.horizontalUnit) << c.file;
        EXPECT_EQ(read.system.horizontal, c.unit) << c.file;
        EXPECT_EQ(read.system.verticalUnit, c.verticalUnit) << c.file;
        // The system comes back whole from the octree the tile builds.
        test::TempDir dir;
        std::string error;
        ASSERT_TRUE(buildOctree((folder / c.file).string(), (dir / "t.octree").string(), nullptr, nullptr, &error))
            << error;
        LoadedOctree cloud;
        // Loaded from the folder just built, so the comparisons below cover both the writing of
        // the metadata and its reading.
        ASSERT_TRUE(loadOctreeAt((dir / "t.octree").string(), 20, 1000000, &cloud, &error, {}, nullptr, nullptr)) << error;
        EXPECT_EQ(cloud.coordinateSystem.name, read.system.name) << c.file;
        EXPECT_EQ(cloud.coordinateSystem.epsg, c.epsg) << c.file;
        EXPECT_EQ(cloud.coordinateSystem.verticalUnit, c.verticalUnit) << c.file;
    }
}

// An exported LAS carries its cloud's system in a ".prj" that GDAL reads as the source's own; a cloud without
// one leaves no ".prj", not even an earlier export's.
TEST(LasCoordinateSystem, ExportedLasHasTheSourcesSystemBesideIt)
{
    ZELT_REQUIRE_FIXTURES();
    const auto folder = test::fixturesDir() / "outside";
    if (!std::filesystem::exists(folder / "4_6_crop.las")) GTEST_SKIP() << "the outside tiles are not in " << folder;
    test::TempDir dir;
    // All cases export to this one path on purpose. The tile without a system comes last and finds
    // the \".prj\" of the export before it, which has to be gone afterwards, so the order of the
    // cases matters.
    const auto out = dir / "export.las";
    const struct {
        const char* file;
        std::string source;  // as GDAL is told the source's system; "" for none
    } cases[] = {{"autzen_trim.las", "las:" + (folder / "autzen_trim.las").string()},
                 {"4_6_crop.las", "epsg:2903+6360"},
                 {"sample_c.las", ""}};
    for (const auto& c : cases) {
        std::string error;
        const std::string octree = (dir / (std::string(c.file) + ".octree")).string();
        ASSERT_TRUE(buildOctree((folder / c.file).string(), octree, nullptr, nullptr, &error)) << error;
        LoadedOctree cloud;
        ASSERT_TRUE(loadOctreeAt(octree, 20, 10000000, &cloud, &error, {}, nullptr, nullptr)) << error;
        ASSERT_TRUE(writeLoadedCloudToLas(out, cloud, &error, nullptr, {}, nullptr)) << error;
        EXPECT_EQ(std::filesystem::exists(prjSidecarPath(out)), !c.source.empty()) << c.file;
        // Without a system there is no ".prj" to hand to GDAL, and its absence was checked just
        // above.
        if (c.source.empty()) continue;
        std::string said;
        // The comparison is left to GDAL, because two WKT texts can differ in wording and still
        // describe one system; comparing strings would be too strict.
        ZELT_RUN_OUTSIDE("prj_same.py", (std::vector<std::string>{prjSidecarPath(out).string(), c.source}), "", said,
                         "GDAL's python bindings");
        EXPECT_EQ(said, "same\n") << c.file;
    }
}

// The streamed writer states the system of the clouds it was given: one system, or none when they differ.
TEST(LasCoordinateSystem, StreamedLasStatesOneSystemOrNone)
{
    CoordinateSystem utm, feet;
    std::string why;
    ASSERT_TRUE(coordinateSystemFromText("EPSG:32633", utm, why)) << why;
    ASSERT_TRUE(coordinateSystemFromText("EPSG:2903", feet, why)) << why;
    // The same system given twice still counts as one, while two different ones leave the file
    // without any, since one file cannot state both truthfully.
    const struct {
        const char* what;
        std::vector<const CoordinateSystem*> clouds;
        int epsg;  // of the ".prj" written; 0: none
    } cases[] = {{"one cloud", {&utm}, 32633}, {"two of one system", {&feet, &feet}, 2903},
                 {"two systems", {&utm, &feet}, 0}, {"none stated", {}, 0}};
    test::TempDir dir;
    // The cases share this file, so the one with two systems also shows that the ".prj" of the
    // case before it does not survive.
    const auto las = dir / "s.las";
    for (const auto& c : cases) {
        LasStreamWriter writer;
        const double offset[3] = {0, 0, 0};
        std::string error;
        ASSERT_TRUE(writer.open(las, offset, false, &error)) << error;
        // The systems are stated after open and before finish, because it takes all of them to
        // know whether they agree.
        for (const CoordinateSystem* s : c.clouds) writer.stateSystem(*s);
        const OctPoint point{1, 2, 3, 0, 0, 0, 0};
        writer.addPoints(&point, 1, offset, nullptr, nullptr, nullptr);
        ASSERT_TRUE(writer.finish(&error)) << error;
        const LasCoordinateSystem read = readLasCoordinateSystem(las);
        EXPECT_EQ(read.system.epsg, c.epsg) << c.what;
        EXPECT_EQ(std::filesystem::exists(prjSidecarPath(las)), c.epsg != 0) << c.what;
    }
}

// The few words a result line names a system in: the unit in the plural, the EPSG code where there is one, the name.
TEST(LasCoordinateSystem, TheSummaryNamesUnitCodeAndName)
{
    // This WKT names no authority, so its summary has no EPSG part. The factor 0.3048 makes its
    // foot the international one; the US survey foot is slightly longer, about 0.3048006 metres,
    // and is worded differently.
    const char* lambertFeet =
        R"(PROJCS["Lambert in feet",GEOGCS["NAD83",DATUM["North_American_Datum_1983",SPHEROID["GRS 1980",6378137,)"
        R"(298.257222101]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],)"
        R"(PROJECTION["Lambert_Conformal_Conic_2SP"],PARAMETER["standard_parallel_1",43],)"
        R"(PARAMETER["standard_parallel_2",45.5],PARAMETER["latitude_of_origin",41.75],)"
        R"(PARAMETER["central_meridian",-120.5],PARAMETER["false_easting",1312335.958],)"
        R"(PARAMETER["false_northing",0],UNIT["foot",0.3048]])";
    // Length units appear in the plural, but the angular unit of EPSG 4326 stays "degree".
    const struct {
        const char* text;
        const char* summary;
    } cases[] = {
        {"EPSG:32633", "metres, EPSG 32633 WGS 84 / UTM zone 33N"},
        {"EPSG:2903", "US survey feet, EPSG 2903 NAD83(HARN) / New Mexico Central (ftUS)"},
        {"EPSG:4326", "degree, EPSG 4326 WGS 84"},
        {lambertFeet, "international feet, Lambert in feet"},
    };
    for (const auto& c : cases) {
        CoordinateSystem system;
        std::string why;
        ASSERT_TRUE(coordinateSystemFromText(c.text, system, why)) << why;
        EXPECT_EQ(coordinateSystemSummary(system), c.summary) << c.text;
    }
    // An empty system gives an empty text, so a caller can test the summary itself for whether
    // there is something to show.
    EXPECT_EQ(coordinateSystemSummary(CoordinateSystem{}), "");
}

}  // namespace
}  // namespace zelt
