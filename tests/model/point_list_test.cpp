// The point-list reader and writer: the four column orders, the separators and the decimal comma, lines that
// are skipped and counted, and quoted names that survive the round trip.
#include "model/point_list.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/test_paths.h"

namespace zelt {
namespace {

// Writes the text as a file and reads it in the given column order. The message for a list without
// points is checked here, so the tables need to state only the row count.
std::vector<PointListRow> readText(const test::TempDir& dir, const std::string& text, int order, std::size_t& skipped,
                                   bool& ok)
{
    const auto path = dir / "list.txt";
    // Binary mode keeps the line ends as given, and the temporary stream closes at the end of the
    // statement, before the file is read.
    std::ofstream(path, std::ios::binary) << text;
    std::vector<PointListRow> rows;
    std::string error;
    ok = readPointListCsv(path, order, rows, skipped, error);
    if (!ok) { EXPECT_EQ(error, "no points read -- check the column order"); }
    return rows;
}

TEST(PointList, LinesAreReadByTheirSeparatorAndColumnOrder)
{
    test::TempDir dir;
    struct Case {
        const char* text;
        // 0 is name, x, y, z, code; 1 is the same with y before x; 2 is x, y, z; 3 is x, y, z,
        // code.
        int order;
        // Skipped counts lines that hold text but no point, a header among them; an empty line is
        // not counted.
        std::size_t rows, skipped;
        PointListRow first;
    };
    for (const Case& c : {
             // The semicolon separates here, which frees the comma to be the decimal sign: "100,5"
             // is 100.5.
             Case{"P1;100,5;200,25;10\n", 0, 1, 0, {"P1", "", 100.5, 200.25, 10}},
             Case{"P1,100.5,200.25,10,TREE\r\n", 1, 1, 0, {"P1", "TREE", 200.25, 100.5, 10}},
             Case{"  1.5   2.5 3.5 \n\n", 2, 1, 0, {"", "", 1.5, 2.5, 3.5}},
             Case{"1.5 2.5\t3.5\n", 2, 0, 1, {}},  // a tab anywhere makes the tab the separator
             Case{"1\t2\t3\tKERB\n", 3, 1, 0, {"", "KERB", 1, 2, 3}},
             Case{"name,x,y,z,code\nP2,1,2,3,WALL\n", 0, 1, 1, {"P2", "WALL", 1, 2, 3}},
             Case{"P1,100,200\n", 0, 0, 1, {}},
             Case{"P1,100,200\n", 2, 0, 1, {}},
             Case{"P1,1,2,3x\n", 0, 0, 1, {}},
             Case{"\"P,1\",1,2,3,\"say \"\"hi\"\"\"\n", 0, 1, 0, {"P,1", "say \"hi\"", 1, 2, 3}},
         }) {
        SCOPED_TRACE(c.text);
        std::size_t skipped = 0;
        bool ok = false;
        const std::vector<PointListRow> rows = readText(dir, c.text, c.order, skipped, ok);
        EXPECT_EQ(ok, c.rows > 0);
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(skipped, c.skipped);
        if (rows.empty()) continue;
        EXPECT_EQ(rows[0].name, c.first.name);
        EXPECT_EQ(rows[0].code, c.first.code);
        EXPECT_DOUBLE_EQ(rows[0].x, c.first.x);
        EXPECT_DOUBLE_EQ(rows[0].y, c.first.y);
        EXPECT_DOUBLE_EQ(rows[0].z, c.first.z);
    }
}

TEST(PointList, WrittenListsReadBackWithQuotedNamesAndFourDecimals)
{
    test::TempDir dir;
    const auto path = dir / "points.csv";
    const std::vector<PointListRow> rows = {{"P,1", "say \"hi\"", 1.23456, -2, 3}, {"P2", "", 0, 0, 0}};
    std::string error;
    ASSERT_TRUE(writePointListCsv(path, rows, error)) << error;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Quotes appear only where a comma or a quote needs them, and an inner quote is doubled. An
    // empty code still leaves its comma. 1.23456 is rounded to 1.2346, the value that reads back
    // below.
    EXPECT_EQ(text, "name,x,y,z,code\n\"P,1\",1.2346,-2.0000,3.0000,\"say \"\"hi\"\"\"\nP2,0.0000,0.0000,0.0000,\n");
    std::vector<PointListRow> back;
    std::size_t skipped = 0;
    ASSERT_TRUE(readPointListCsv(path, 0, back, skipped, error)) << error;
    EXPECT_EQ(skipped, 1u) << "the header";
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].name, "P,1");
    EXPECT_EQ(back[0].code, "say \"hi\"");
    EXPECT_DOUBLE_EQ(back[0].x, 1.2346);

    EXPECT_FALSE(writePointListCsv(dir / "no such folder" / "p.csv", rows, error));
    // Finding the text at position 0 means that the message starts with it; the path follows.
    EXPECT_EQ(error.rfind("cannot write ", 0), 0u) << error;
    EXPECT_FALSE(readPointListCsv(dir / "missing.csv", 0, back, skipped, error));
    EXPECT_EQ(error, "cannot open " + (dir / "missing.csv").string());
}

}  // namespace
}  // namespace zelt
