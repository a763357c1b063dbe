// Finding and decoding values in document text without a tree: numbers as the document's runs give them,
// members found only at their scope's own level, and texts that are cut short.
#include <gtest/gtest.h>

#include <cstring>

#include "project/json_find.h"

namespace zelt {
namespace {

TEST(JsonFind, NumbersAreTheRunsThatConvert)
{
    const struct {
        const char* text;
        std::vector<double> numbers;
    } cases[] = {
        {"1-2", {1}},          {"+-3", {}},           {"1,2", {1, 2}},         {"0x10", {0, 10}},
        {".5 -.25e1", {0.5, -2.5}}, {"nan inf -inf true", {}}, {"1e999 7", {7}},     {"a+7]", {7}},
        {"[1,2.5e-07,-3]", {1, 2.5e-07, -3}},      {"1e", {1}},           {"- . e5", {5}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseNumbers(c.text), c.numbers) << c.text;
}

TEST(JsonFind, MembersAreFoundOnlyAtTheirScopesOwnLevel)
{
    // The member's name also stands earlier inside a string value and inside a nested object.
    const std::string_view doc =
        R"({"meta": {"notes": "cloud", "cloud": "nested"}, "x": "\"cloud\": \"no\"", "cloud": "a.las", "n": 0.5})";
    EXPECT_EQ(jsonString(doc, "cloud"), "a.las");
    EXPECT_EQ(jsonString(jsonObjectText(doc, "meta"), "cloud"), "nested");
    EXPECT_EQ(jsonString(doc, "notes"), "");
    EXPECT_EQ(jsonNumber(doc, "n", 9), 0.5);
    EXPECT_EQ(jsonNumber(doc, "missing", 9), 9);
    // A value that is no number reads as the default, never as the next member's number.
    EXPECT_EQ(jsonNumber(R"({"a": nan, "b": 5})", "a", 7), 7);
    EXPECT_EQ(jsonNumber(R"({"a": "5"})", "a", 7), 7);
    // Brackets inside strings neither close nor open anything.
    EXPECT_EQ(jsonArrayText(R"({"a": ["]", {"k": "}"}, 1], "b": 2})", "a"), R"("]", {"k": "}"}, 1)");
    EXPECT_EQ(jsonArrayText(R"({"a": {"b": 1}})", "a"), "");
    EXPECT_EQ(jsonArrayText(R"({"a": [1, 2)", "a"), "");  // not closed
}

TEST(JsonFind, RecordsAreTheWholeBraceGroups)
{
    const struct {
        const char* text;
        std::vector<std::string_view> records;
    } cases[] = {
        {R"({"a":"}"}, 7, {}, {"b":{"c":1}})", {R"({"a":"}"})", "{}", R"({"b":{"c":1}})"}},
        {R"(}{"x":1}{"y":2})", {}},  // a stray closing brace: no record starts until the depth is back at 0
        {R"({"x":1},{"y":)", {R"({"x":1})"}},
    };
    for (const auto& c : cases) EXPECT_EQ(jsonSplitRecords(c.text), c.records) << c.text;
}

TEST(JsonFind, StringListsAndFixedStrings)
{
    std::vector<std::string> list{"old"};
    jsonStringList(R"({"l": ["a", "", "b\n\u00e9", 3]})", "l", list);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b\n\xc3\xa9"}));
    jsonStringList(R"({"l": "a"})", "l", list);
    EXPECT_TRUE(list.empty());

    const struct {
        const char* doc;
        const char* want;  // in a buffer of 5 bytes that holds "keep"
    } cases[] = {
        {R"({"s": "abcdef"})", "abcd"},
        {R"({"s": "abc\u00e9"})", "abc"},   // the character would not fit whole
        {R"({"s": "ab\u0000cd"})", "ab"},   // a zero byte ends the text
        {"{\"s\": \"a\xe9\"}", "a\xc3\xa9"},  // a byte that is not UTF-8 becomes its character
        {R"({"t": "x"})", "keep"},
        {R"({"s": 5})", "keep"},
    };
    for (const auto& c : cases) {
        char buffer[5];
        std::memcpy(buffer, "keep", 5);
        jsonFixedString(c.doc, "s", buffer);
        EXPECT_STREQ(buffer, c.want) << c.doc;
    }
}

TEST(JsonFind, TextsCutShortAreClosedAfterTheirLastWholeMemberOrRecord)
{
    const struct {
        const char* text;
        const char* closed;
    } cases[] = {
        {R"({"a": 1, "b": [{"x": 1}, {"y": )", R"({"a": 1, "b": [{"x": 1}]})"},
        {R"({"a": 1, "s": {"p": 2, "q": 3)", R"({"a": 1, "s": {"p": 2}})"},
        {R"({"a": "text", "b": "cut)", R"({"a": "text"})"},
        {R"({"a": 12)", "{}"},  // the number may have lost digits
        {R"({"a": [[1, 2], [3)", R"({"a": [[1, 2]]})"},
        {R"({"a": [)", R"({"a": []})"},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(jsonCloseCutText(c.text, out)) << c.text;
        EXPECT_EQ(out, c.closed) << c.text;
    }
    std::string out = "untouched";
    EXPECT_FALSE(jsonCloseCutText(R"({"a": [1]})", out));
    EXPECT_EQ(out, "untouched");
}

}  // namespace
}  // namespace zelt
